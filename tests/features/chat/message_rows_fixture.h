#pragma once

#include "chat_page_fixture.h"
#include "core/utils/conversation_ids.h"
#include "fake_chat_routes.h"
#include "quick_item_lookup.h"
#include "session_fixture.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

// A one-to-one conversation of the signed-in user (李雷) with 韩梅梅 over the
// chat store, drawn by a bottom-to-top list of message rows (MessageRowChooser)
// over the chat page: one message per content, oldest first, alternately from
// the peer and the user, a minute apart from kRowsTime. The list's
// `rowContext` starts with the conversation's id only.
class MessageRowsFixture : public ChatPageFixture
{
public:
    static inline const QDateTime kRowsTime{QDate(2026, 6, 1), QTime(9, 0), Qt::UTC};

    static QString rowsSelfId() { return SessionFixture::liLei().objectId; }
    static QString rowsChatId() { return getSingleConversationInfoId(rowsSelfId(), u"u-han"_qs); }

    bool startRows()
    {
        if (!startChatSession()) return false;
        m_f->session.session.routes.addAccount(
            {.objectId = u"u-han"_qs, .account = u"han"_qs, .password = u"Pass-2024"_qs, .nickname = u"韩梅梅"_qs});
        return true;
    }

    void stopRows()
    {
        m_list.reset();
        stopChatSession();
    }

    // `readCounts`: the "readCount" each message comes with, by index (none
    // past its end). `senderIds`: who sends each message (by index; past its
    // end alternately the peer and the user); `fields`: more keys of each
    // message ("status", "replyToMessageId"...).
    void openRows(const QList<QJsonObject> &contents, const QList<int> &readCounts = {},
                  const QStringList &senderIds = {}, const QList<QJsonObject> &fields = {})
    {
        QJsonObject record = FakeChatRoutes::conversationRecord(u"c-rows"_qs, rowsChatId(), kRowsTime);
        record.insert(u"type"_qs, u"single"_qs);
        QJsonObject info = record.value(QLatin1StringView("info")).toObject();
        info.insert(u"type"_qs, u"single"_qs);
        info.insert(u"members"_qs, QJsonArray{rowsSelfId(), u"u-han"_qs});
        record.insert(u"info"_qs, info);
        m_f->chatRoutes.addConversation(record);
        for (int i = 0; i < contents.size(); ++i) {
            const QString senderId = i < senderIds.size() ? senderIds.at(i) : i % 2 ? rowsSelfId() : u"u-han"_qs;
            QJsonObject message{{u"conversationId"_qs, rowsChatId()},
                                {u"userId"_qs, senderId},
                                {u"nickname"_qs, senderId == rowsSelfId() ? u"李雷"_qs : u"韩梅梅"_qs},
                                {u"content"_qs, contents.at(i)},
                                {u"createdAt"_qs, IsoDateTime::fromDateTime(kRowsTime.addSecs(60 * i)).toString()}};
            if (i < readCounts.size()) message.insert(u"readCount"_qs, readCounts.at(i));
            if (i < fields.size())
                for (auto it = fields.at(i).begin(); it != fields.at(i).end(); ++it)
                    message.insert(it.key(), it.value());
            m_f->chatRoutes.model().addMessage(message);
        }
        runTask(m_f->chat->loadConversations());
        const std::optional<ConversationModel> conversation = m_f->chat->getConversation(rowsChatId());
        QVERIFY(conversation);
        buildChatPage(*conversation);
        runTask(m_f->chat->loadMessages(rowsChatId()));

        QQmlComponent component(m_f->scene.engine());
        component.setData(QByteArray(kRowsList), QUrl(u"file:///brevant-test/rows.qml"_qs));
        m_list.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(m_list, qPrintable(component.errorString()));
        QVariantMap context{{u"conversationId"_qs, rowsChatId()}};
        context.insert(m_initialRowContext);
        m_list->setProperty("rowContext", context);
        m_list->setProperty("model", QVariant::fromValue(static_cast<QObject *>(m_f->chat->messageListModel())));
        m_list->setParentItem(m_f->homePage());
        m_list->setZ(200);
        QTRY_COMPARE(m_list->property("count").toInt(), int(contents.size()));
        settle();
    }

    QQuickItem *row(int newestFirstIndex) const
    {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(m_list.get(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item),
                                  Q_ARG(int, newestFirstIndex));
        return item;
    }

    QQuickItem *rowItem(int newestFirstIndex, const QString &name) const
    {
        QQuickItem *item = row(newestFirstIndex);
        return item ? itemNamed(item, name) : nullptr;
    }

    // The tile of an open message menu card labelled `label`; null while none is.
    QQuickItem *menuTile(const QString &label) const
    {
        for (QQuickItem *candidate : itemsNamed(m_f->scene.window()->contentItem(), u"messageMenuItem"_qs)) {
            if (candidate->property("label").toString() == label) return candidate;
        }
        return nullptr;
    }

    // The labels of the open message menu card, in order.
    QStringList menuLabels() const
    {
        QStringList labels;
        for (QQuickItem *tile : itemsNamed(m_f->scene.window()->contentItem(), u"messageMenuItem"_qs))
            labels.append(tile->property("label").toString());
        return labels;
    }

    void clickCentre(QQuickItem *item) const
    {
        QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // Opens the general menu of a row at its bubble and chooses `label`.
    void triggerMenu(int newestFirstIndex, const QString &label)
    {
        QQuickItem *item = row(newestFirstIndex);
        QVERIFY(item);
        QQuickItem *actions = itemNamed(item, u"bubbleActions"_qs);
        QVERIFY(actions);
        QMetaObject::invokeMethod(actions, "showMessageMenu", Q_ARG(QPointF, item->mapToScene(QPointF(60, 20))));
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = menuTile(label)));
        clickCentre(tile);
    }

protected:
    std::unique_ptr<QQuickItem> m_list;
    // More of the list's `rowContext` from the first row on (senders...).
    QVariantMap m_initialRowContext;

private:
    static constexpr const char *kRowsList = R"(
import QtQuick
import Brevant
ListView {
    width: 420; height: 560
    verticalLayoutDirection: ListView.BottomToTop
    property var rowContext: ({})
    delegate: MessageRowChooser {}
}
)";
};
