#include "core/models/contact_model.h"
#include "core/models/user_model.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "features/chat/widgets/message_bubble_state.h"
#include "message_rows_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QJsonArray>
#include <QJSValue>
#include <QTest>

using namespace Qt::StringLiterals;

// How a message bubble lays out its row, offscreen at a device pixel ratio of
// 1 in a list 420 px wide: paddings by owner and run position, the avatar and
// its gap, the corners of a run and of a reply, the mention dot, both
// transfer overlays, resend, selection marks, and how senders are looked up.
class TestMessageBubbleLayout : public QObject, private MessageRowsFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void paddingsAndAvatar_data();
    void paddingsAndAvatar();
    void runCorners_data();
    void runCorners();
    void mentionDotOnOthersOnly();
    void transferOverlaysFollowTheProgress();
    void resendOnlyOnOwnFailedMessages();
    void selectingMarksOnlyMessages();
    void sendersAreLookedUpOncePerUser();
    void anAvatarTapOpensItsContact();
    void everyKindReadsAndLooksRight_data();
    void everyKindReadsAndLooksRight();

private:
    QQuickItem *bubbleRowAt(int row) const { return rowItem(row, u"messageBubble"_s); }
    // `item`'s place in the bubble row of `row`.
    QPointF inRow(int row, QQuickItem *item) const { return item->mapToItem(bubbleRowAt(row), QPointF(0, 0)); }
    void setRowContext(const QVariantMap &more);
    int userLookups() const;
    static UserModel member(const QString &id, const QString &nickname)
    {
        UserModel user;
        user.objectId = id;
        user.nickname = nickname;
        return user;
    }
};

void TestMessageBubbleLayout::init()
{
    // Names are checked on their own; without them a run's first bubble starts at the padding.
    m_initialRowContext = {{u"showNickname"_s, false}};
    QVERIFY(startRows());
    MessageBubbleState::setUserServiceForTesting(m_users.get());
}

void TestMessageBubbleLayout::cleanup()
{
    MessageBubbleState::setUserServiceForTesting(nullptr);
    stopRows();
}

void TestMessageBubbleLayout::setRowContext(const QVariantMap &more)
{
    QVariantMap context{{u"conversationId"_s, rowsChatId()}};
    context.insert(m_initialRowContext);
    context.insert(more);
    m_list->setProperty("rowContext", context);
    settle();
}

int TestMessageBubbleLayout::userLookups() const
{
    int count = 0;
    for (const FakeRequest &request : m_f->session.session.server.requests())
        if (request.path.endsWith(u"user/get"_s)) ++count;
    return count;
}

void TestMessageBubbleLayout::paddingsAndAvatar_data()
{
    QTest::addColumn<QString>("senderId");
    QTest::addColumn<bool>("memberRecord"); // the list knows the sender's record
    QTest::addColumn<int>("avatarX");       // -1: none
    QTest::addColumn<int>("bubbleLeft");    // -1: the right edge is checked
    QTest::addColumn<int>("bubbleRight");

    // Others: 12 of padding, the 36 px avatar, 8 of gap; 56 on the far side.
    QTest::newRow("another user's message") << u"u-han"_s << true << 12 << 56 << -1;
    // No avatar is drawn and no gap kept while the sender is unknown.
    QTest::newRow("a sender nobody knows: the bubble 8 px after the padding")
        << u"u-nobody"_s << false << -1 << 12 + 8 << -1;
    // Own: 12 of padding on the right, the avatar, 8 of gap; 56 on the left.
    QTest::newRow("the user's own message") << rowsSelfId() << false << 420 - 12 - 36 << -1 << 420 - 12 - 36 - 8;
}

void TestMessageBubbleLayout::paddingsAndAvatar()
{
    QFETCH(QString, senderId);
    QFETCH(bool, memberRecord);
    QFETCH(int, avatarX);
    QFETCH(int, bubbleLeft);
    QFETCH(int, bubbleRight);

    openRows({QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"你好"_s}}}, {}, {senderId});
    if (memberRecord)
        setRowContext({{u"senders"_s, QVariantMap{{senderId, QVariant::fromValue(member(senderId, u"韩梅梅"_s))}}}});
    // The unknown sender's lookup ends before the layout is looked at.
    QTRY_VERIFY(userLookups() > 0 || memberRecord || senderId == rowsSelfId());
    settle();

    QQuickItem *bubble = rowItem(0, u"bubble"_s);
    QVERIFY(bubble);
    // A lone message starts its run: 14 above it.
    QCOMPARE(inRow(0, bubble).y(), 14.0);
    QQuickItem *avatar = rowItem(0, u"senderAvatar"_s);
    if (avatarX < 0) {
        // Not drawn (a recycled row keeps its avatar hidden).
        QVERIFY(!avatar || !avatar->isVisible());
    } else {
        QVERIFY(avatar && avatar->isVisible());
        QCOMPARE(inRow(0, avatar), QPointF(avatarX, 14));
        QCOMPARE(avatar->size(), QSizeF(36, 36));
    }
    if (bubbleLeft >= 0) QCOMPARE(inRow(0, bubble).x(), qreal(bubbleLeft));
    if (bubbleRight >= 0) QCOMPARE(inRow(0, bubble).x() + bubble->width(), qreal(bubbleRight));
}

void TestMessageBubbleLayout::runCorners_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("quoted");

    QTest::newRow("others' run") << false << false;
    QTest::newRow("own run") << true << false;
    QTest::newRow("others' run of replies") << false << true;
    QTest::newRow("own run of replies") << true << true;
}

// Three messages of one sender a minute apart: first (oldest), middle, last.
void TestMessageBubbleLayout::runCorners()
{
    QFETCH(bool, own);
    QFETCH(bool, quoted);

    const QString sender = own ? rowsSelfId() : u"u-han"_s;
    const QJsonObject text{{u"type"_s, u"text"_s}, {u"text"_s, u"一句"_s}};
    QList<QJsonObject> fields;
    if (quoted)
        for (int i = 0; i < 3; ++i)
            fields.append(QJsonObject{{u"replyToMessageId"_s, u"gone-%1"_s.arg(i)}});
    openRows({text, text, text}, {}, {sender, sender, sender}, fields);
    setRowContext({{u"senders"_s, QVariantMap{{u"u-han"_s, QVariant::fromValue(member(u"u-han"_s, u"韩梅梅"_s))}}}});

    // Newest first: the last of the run, the middle, the first.
    struct Expected
    {
        int top;       // padding above
        int senderTop; // the top corner on the sender's side
        int senderBottom;
        bool avatar;
    };
    const QList<Expected> rows{{2, 0, 8, false}, {2, 0, 0, false}, {14, 8, 0, true}};
    for (int row = 0; row < rows.size(); ++row) {
        const Expected &expected = rows.at(row);
        QQuickItem *bubbleRow = bubbleRowAt(row);
        QVERIFY(bubbleRow);
        QCOMPARE(inRow(row, rowItem(row, u"bubble"_s)).y(), qreal(expected.top));
        QCOMPARE(bubbleRow->property("showAvatar").toBool(), expected.avatar);
        // The avatar is drawn once, on the run's first row (the others keep theirs hidden).
        QQuickItem *avatar = rowItem(row, u"senderAvatar"_s);
        QCOMPARE(avatar && avatar->isVisible(), expected.avatar);
        // The corners as drawn: 8 where the shape rounds a corner, 0 where it squares it.
        const auto radius = [](QQuickItem *shape, const QString &corner) {
            const char *name = corner == "topLeft"_L1 ? "topLeft" : corner == "topRight"_L1 ? "topRight"
                             : corner == "bottomLeft"_L1 ? "bottomLeft" : "bottomRight";
            return shape->property(name).toBool() ? 8 : 0;
        };
        QQuickItem *shape = rowItem(row, u"bubbleShape"_s);
        QVERIFY(shape);
        const QString senderSide = own ? u"Right"_s : u"Left"_s;
        const QString farSide = own ? u"Left"_s : u"Right"_s;
        QCOMPARE(radius(shape, u"top"_s + senderSide), expected.senderTop);
        QCOMPARE(radius(shape, u"top"_s + farSide), 8);
        // A reply squares the bubble's bottom; the card below carries the run's bottom corner.
        QCOMPARE(radius(shape, u"bottom"_s + senderSide), quoted ? 0 : expected.senderBottom);
        QCOMPARE(radius(shape, u"bottom"_s + farSide), quoted ? 0 : 8);
        if (quoted) {
            QQuickItem *card = rowItem(row, u"missingQuoteShape"_s);
            QVERIFY(card);
            QCOMPARE(radius(card, u"topLeft"_s) + radius(card, u"topRight"_s), 0);
            QCOMPARE(radius(card, u"bottom"_s + senderSide), expected.senderBottom);
            QCOMPARE(radius(card, u"bottom"_s + farSide), 8);
            QQuickItem *missing = rowItem(row, u"missingQuote"_s);
            QVERIFY(missing && missing->isVisible());
            // One pixel under the bubble.
            QQuickItem *bubble = rowItem(row, u"bubble"_s);
            QCOMPARE(inRow(row, missing).y(), inRow(row, bubble).y() + bubble->height() + 1);
        } else {
            QVERIFY(!rowItem(row, u"missingQuote"_s));
        }
    }
}

void TestMessageBubbleLayout::mentionDotOnOthersOnly()
{
    // "all" counts as everybody, the user too.
    const QJsonObject mentionsAll{
        {u"type"_s, u"text"_s}, {u"text"_s, u"@所有人 开会"_s}, {u"atUserIds"_s, QJsonArray{u"all"_s}}};
    const QJsonObject plain{{u"type"_s, u"text"_s}, {u"text"_s, u"好"_s}};
    openRows({mentionsAll, mentionsAll, plain}, {}, {u"u-han"_s, rowsSelfId(), u"u-han"_s});

    // Newest first: the plain one, the user's own, the peer's mention.
    QQuickItem *dot = rowItem(2, u"mentionDot"_s);
    QVERIFY(dot && dot->isVisible());
    QCOMPARE(dot->mapToItem(rowItem(2, u"bubble"_s), QPointF(0, 0)), QPointF(3, 3));
    QCOMPARE(dot->size(), QSizeF(6, 6));
    QVERIFY(!rowItem(1, u"mentionDot"_s)->isVisible());
    QVERIFY(!rowItem(0, u"mentionDot"_s)->isVisible());
}

void TestMessageBubbleLayout::transferOverlaysFollowTheProgress()
{
    openRows({QJsonObject{{u"type"_s, u"file"_s}, {u"url"_s, u"/upload/a.pdf"_s}, {u"fileName"_s, u"a.pdf"_s}}});
    const QString id = row(0)->property("objectId").toString();
    QQuickItem *content = rowItem(0, u"fileContent"_s);
    QVERIFY(content);
    QVERIFY(!rowItem(0, u"uploadBadge"_s) && !rowItem(0, u"downloadOverlay"_s));

    m_f->chat->updateUploadProgress(id, 30);
    m_f->chat->updateDownloadProgress(id, 60);
    QTRY_VERIFY(rowItem(0, u"uploadBadge"_s) && rowItem(0, u"downloadOverlay"_s));
    QCOMPARE(rowItem(0, u"uploadBadge"_s)->size(), QSizeF(48, 48));
    QCOMPARE(rowItem(0, u"downloadOverlay"_s)->size(), rowItem(0, u"bubble"_s)->size());
    // The overlays changed; the row and its content stayed.
    QCOMPARE(rowItem(0, u"fileContent"_s), content);

    m_f->chat->clearDownloadProgress(id);
    QTRY_VERIFY(!rowItem(0, u"downloadOverlay"_s));
    QVERIFY(rowItem(0, u"uploadBadge"_s));
    QCOMPARE(rowItem(0, u"fileContent"_s), content);
}

void TestMessageBubbleLayout::resendOnlyOnOwnFailedMessages()
{
    const QJsonObject text{{u"type"_s, u"text"_s}, {u"text"_s, u"没发出去"_s}};
    const QJsonObject failed{{u"status"_s, u"failed"_s}};
    openRows({text, text, text}, {}, {u"u-han"_s, rowsSelfId(), rowsSelfId()}, {failed, failed, {}});

    // Newest first: the user's sent one, the user's failed one, the peer's "failed" one.
    QVERIFY(!rowItem(0, u"resendButton"_s));
    QVERIFY(!rowItem(2, u"resendButton"_s));
    QQuickItem *resend = rowItem(1, u"resendButton"_s);
    QVERIFY(resend && resend->isVisible());
    QQuickItem *bubble = rowItem(1, u"bubble"_s);
    // 18 px, 8 px left of the bubble, at its top.
    QCOMPARE(resend->size(), QSizeF(18, 18));
    QCOMPARE(inRow(1, resend).x() + 18 + 8, inRow(1, bubble).x());
    QCOMPARE(inRow(1, resend).y(), inRow(1, bubble).y());
    // A failed message shows no read state; a sent one does.
    QVERIFY(!rowItem(1, u"readStateLabel"_s));
    QVERIFY(rowItem(0, u"readStateLabel"_s));
}

void TestMessageBubbleLayout::selectingMarksOnlyMessages()
{
    openRows({QJsonObject{{u"type"_s, u"callHangup"_s}, {u"duration"_s, 65}},
              QJsonObject{{u"type"_s, u"system"_s}, {u"text"_s, u"王芳加入了群聊"_s}},
              QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"选我"_s}}},
             {}, {u"u-han"_s, u"u-han"_s, u"u-han"_s});
    setRowContext({{u"multiSelectMode"_s, true}});

    // Newest first: the text, the notice, the call record.
    QVERIFY(rowItem(0, u"selectionTick"_s)->isVisible());
    QVERIFY(!rowItem(1, u"selectionTick"_s)->isVisible());
    QVERIFY(!rowItem(2, u"selectionTick"_s)->isVisible());
    // The mark stands before another user's message: the row moves right by it.
    QTRY_COMPARE(inRow(0, rowItem(0, u"bubble"_s)).x(), qreal(6 + 22 + 6 + 12 + 36 + 8));

    // A long press on a call record still opens its menu.
    QQuickItem *call = rowItem(2, u"callContent"_s);
    QVERIFY(call);
    const QPoint at = call->mapToScene(QPointF(call->width() / 2, call->height() / 2)).toPoint();
    QTest::mousePress(m_f->scene.window(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!menuLabels().isEmpty());
    QTest::mouseRelease(m_f->scene.window(), Qt::LeftButton, {}, at);
}

void TestMessageBubbleLayout::sendersAreLookedUpOncePerUser()
{
    m_f->session.session.routes.addAccount(
        {.objectId = u"u-zhou"_s, .account = u"zhou"_s, .password = u"Pass-2024"_s, .nickname = u"周杰"_s});
    const QJsonObject text{{u"type"_s, u"text"_s}, {u"text"_s, u"在"_s}};
    // Minutes apart enough that each one starts its own run and shows its name.
    QList<QJsonObject> fields;
    for (int i = 0; i < 3; ++i)
        fields.append(QJsonObject{{u"createdAt"_s, IsoDateTime::fromDateTime(kRowsTime.addSecs(600 * i)).toString()}});
    const int before = userLookups();
    openRows({text, text, text}, {}, {u"u-zhou"_s, u"u-zhou"_s, u"u-zhou"_s}, fields);
    setRowContext({{u"showNickname"_s, true}, {u"isGroupChat"_s, true}});
    // The name stands 4 px above the bubble of a run's first message.
    QQuickItem *name = rowItem(0, u"senderName"_s);
    QTRY_VERIFY(name->isVisible());
    QCOMPARE(inRow(0, rowItem(0, u"bubble"_s)).y(), inRow(0, name).y() + name->height() + 4);

    for (int row = 0; row < 3; ++row)
        QTRY_COMPARE(rowItem(row, u"senderName"_s)->property("text").toString(), u"周杰"_s);
    QCOMPARE(userLookups() - before, 1);

    // The list's member record names a sender without a request.
    stopRows();
    QVERIFY(startRows());
    MessageBubbleState::setUserServiceForTesting(m_users.get());
    const int afterFirst = userLookups();
    m_initialRowContext = {{u"showNickname"_s, true},
                           {u"isGroupChat"_s, true},
                           {u"senders"_s, QVariantMap{{u"u-wu"_s, QVariant::fromValue(member(u"u-wu"_s, u"吴敏"_s))}}}};
    openRows({text, text}, {}, {u"u-wu"_s, u"u-wu"_s}, fields);
    QCOMPARE(rowItem(0, u"senderName"_s)->property("text").toString(), u"吴敏"_s);
    settle();
    QCOMPARE(userLookups(), afterFirst);
}

// Another user's avatar opens their contact page (a page of the user alone
// when they are no contact); the user's own avatar opens nothing.
void TestMessageBubbleLayout::anAvatarTapOpensItsContact()
{
    const QJsonObject text{{u"type"_s, u"text"_s}, {u"text"_s, u"看我头像"_s}};
    QList<QJsonObject> fields;
    for (int i = 0; i < 2; ++i)
        fields.append(QJsonObject{{u"createdAt"_s, IsoDateTime::fromDateTime(kRowsTime.addSecs(600 * i)).toString()}});
    openRows({text, text}, {}, {u"u-han"_s, rowsSelfId()}, fields);

    const int depth = m_f->rootNavigator()->depth();
    QQuickItem *own = rowItem(0, u"avatarArea"_s);
    QVERIFY(own);
    clickCentre(own);
    settle();
    QCOMPARE(m_f->rootNavigator()->depth(), depth);

    QQuickItem *peer = rowItem(1, u"avatarArea"_s);
    QTRY_VERIFY((peer = rowItem(1, u"avatarArea"_s)));
    clickCentre(peer);
    QTRY_COMPARE(m_f->rootNavigator()->depth(), depth + 1);
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
    QVariant shown = m_f->rootNavigator()->pageAt(depth)->property("model");
    if (shown.metaType() == QMetaType::fromType<QJSValue>()) shown = shown.value<QJSValue>().toVariant();
    QCOMPARE(shown.value<ContactModel>().user.objectId, u"u-han"_s);
}

void TestMessageBubbleLayout::everyKindReadsAndLooksRight_data()
{
    QTest::addColumn<bool>("group");
    QTest::newRow("one-to-one") << false;
    QTest::newRow("group") << true;
}

// One message of every kind, alternately the peer's and the user's: each row
// reads as its sender, its content and its state, and the list is saved for
// looking at.
void TestMessageBubbleLayout::everyKindReadsAndLooksRight()
{
    QFETCH(bool, group);
    const QJsonObject quote{{u"objectId"_s, u"q-1"_s},
                            {u"userId"_s, u"u-han"_s},
                            {u"nickname"_s, u"韩梅梅"_s},
                            {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"明天几点？"_s}}},
                            {u"createdAt"_s, IsoDateTime::fromDateTime(kRowsTime).toString()}};
    const QList<QJsonObject> contents{
        {{u"type"_s, u"text"_s}, {u"text"_s, u"早上好，今天的安排发你了。"_s}},
        {{u"type"_s, u"text"_s}, {u"text"_s, u"九点，会议室见。"_s}, {u"quote"_s, quote}},
        {{u"type"_s, u"text"_s}, {u"text"_s, u"@所有人 记得带电脑"_s}, {u"atUserIds"_s, QJsonArray{u"all"_s}}},
        {{u"type"_s, u"image"_s}, {u"url"_s, u"/upload/a.png"_s}},
        {{u"type"_s, u"video"_s}, {u"url"_s, u"/upload/v.mp4"_s}, {u"duration"_s, 42}},
        {{u"type"_s, u"file"_s},
         {u"url"_s, u"/upload/a.pdf"_s},
         {u"fileName"_s, u"方案.pdf"_s},
         {u"fileSize"_s, 20480}},
        {{u"type"_s, u"audio"_s}, {u"url"_s, u"/upload/v.m4a"_s}, {u"duration"_s, 9}},
        {{u"type"_s, u"music"_s}, {u"url"_s, u"/upload/s.mp3"_s}, {u"fileName"_s, u"晨曲.mp3"_s}, {u"duration"_s, 200}},
        {{u"type"_s, u"location"_s}, {u"name"_s, u"会议中心"_s}, {u"address"_s, u"建国路 1 号"_s}},
        {{u"type"_s, u"user"_s}, {u"user"_s, QJsonObject{{u"objectId"_s, u"u-wang"_s}, {u"nickname"_s, u"王芳"_s}}}},
        {{u"type"_s, u"note"_s}, {u"noteId"_s, u"n1"_s}, {u"title"_s, u"会议纪要"_s}},
        {{u"type"_s, u"chatRecord"_s}, {u"title"_s, u"聊天记录"_s}, {u"count"_s, 0}, {u"messages"_s, QJsonArray{}}},
        {{u"type"_s, u"callHangup"_s}, {u"duration"_s, 65}},
        {{u"type"_s, u"system"_s}, {u"text"_s, u"韩梅梅撤回了一条消息"_s}},
    };
    QList<QJsonObject> fields(contents.size());
    fields[1].insert(u"replyToMessageId"_s, u"q-1"_s);
    // Ten minutes apart: each message starts its own run, with its time above it.
    for (int i = 0; i < contents.size(); ++i)
        fields[i].insert(u"createdAt"_s, IsoDateTime::fromDateTime(kRowsTime.addSecs(600 * i)).toString());
    m_initialRowContext = {
        {u"showNickname"_s, group},
        {u"isGroupChat"_s, group},
        {u"senders"_s, QVariantMap{{u"u-han"_s, QVariant::fromValue(member(u"u-han"_s, u"韩梅梅"_s))}}}};
    openRows(contents, {}, {}, fields);

    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    const int rows = int(contents.size());
    for (int shot = 0, index = 0; index < rows; ++shot) {
        QMetaObject::invokeMethod(m_list.get(), "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 2));
        settle();
        QVERIFY(m_f->scene.window()->grabWindow().save(
            QDir(shots).filePath(u"message-rows-%1-%2.png"_s.arg(group ? u"group"_s : u"single"_s).arg(shot))));
        index += 4;
    }
    for (int index = 0; index < rows; ++index) {
        QMetaObject::invokeMethod(m_list.get(), "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 0));
        settle();
        QQuickItem *item = row(index);
        QVERIFY(item);
        const QString name = item->property("accessibleName").toString();
        const bool own = item->property("isOwn").toBool();
        // The sender, then the content's line; the user's own sent message tells its read state.
        QVERIFY2(name.startsWith(own ? u"我："_s : u"韩梅梅："_s), qPrintable(name));
        QVERIFY2(name.contains(item->property("kind").toString() == u"text"_s ? item->property("text").toString()
                                                                              : item->property("preview").toString()),
                 qPrintable(name));
        const QString kind = item->property("kind").toString();
        if (own && kind != u"system"_s && kind != u"call"_s) QVERIFY2(name.endsWith(u"，未读"_s), qPrintable(name));
    }
}

BREVANT_TEST_MAIN(TestMessageBubbleLayout)
#include "tst_message_bubble_layout.moc"
