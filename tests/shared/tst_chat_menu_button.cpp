#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/theme_provider.h"
#include "core/services/app_badge_service.h"
#include "core/utils/qr_code_service.h"
#include "fake_launcher_badge.h"
#include "fake_open_file_dialog.h"
#include "features/chat/member_select_model.h"
#include "home_session_fixture.h"
#include "log_capture.h"
#include "navigator_scene.h"
#include "qr_pictures.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "shared/constants/theme_extensions.h"
#include "shared/widgets/chat_menu_controller.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kMenuCreatePath = QString::fromLatin1(FakeChatRoutes::kCreateConversationPath);
const QString kMenuContactTime = u"2026-03-04T12:00:00.000Z"_s;
// How long a request that must not come is waited for.
constexpr int kMenuNoRequestWaitMs = 500;

// A list's app bar with the "+" menu, off to the right of the pages so that
// it covers none of what the tests tap.
const auto kMenuBar = uR"(
import QtQuick
import Brevant

CommonAppBar {
    x: 540
    y: 240
    width: 260
    z: 10
    title: "消息"
    actions: [ChatMenuButton { showGroupChat: %1; showAddFriend: %2; showScan: %3 }]
}
)"_s;
} // namespace

// The "+" menu of the lists over a signed-in session: each entry empties the
// current navigator first (the detail panel in the wide layout), "添加朋友"
// opens its page, "扫一扫" acts on the code of a picked picture, and
// "发起群聊" offers the contacts but the
// user, creates the group of the picked ones and opens it, or creates
// nothing when the pick is cancelled or the server refuses.
class TestChatMenuButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buttonAndEntries_data();
    void buttonAndEntries();
    void entriesOpenTheirPageOnAnEmptiedNavigator_data();
    void entriesOpenTheirPageOnAnEmptiedNavigator();
    void cancelledPickCreatesNothing();
    void scanWithoutAPictureOpensNothing();
    void pickedMembersGetTheirGroupOpened();
    void refusedCreationOpensNothing();

private:
    // Adds the bar with the menu to the window.
    QQuickItem *addMenuBar(bool groupChat = true, bool addFriend = true, bool scan = true);
    // Opens the menu and picks the entry of `value`.
    void choose(const QString &value);
    // Opens the detail panel with two pages in it: what the menu must clear.
    NavigatorState *wideLayoutWithPages();
    void waitUntilSettled(NavigatorState *navigator);
    // Picks "发起群聊" in the wide layout; the member picker on top of the panel.
    QQuickItem *openMemberPicker(NavigatorState *detail);
    void click(QQuickItem *target);
    QQuickItem *windowItem(const QString &name) const;

    QTemporaryDir m_settingsDir;
    FakeLauncherBadge m_launcher;
    std::unique_ptr<AppBadgeService> m_badge;
    // The scan entry's picture: a held contact's user code.
    std::shared_ptr<FakeOpenFileDialog> m_picker;
    std::unique_ptr<QRCodeService> m_qr;
    QTemporaryDir m_pictures;
    std::unique_ptr<HomeSessionFixture> m_fixture;
    std::unique_ptr<QQuickItem> m_bar;
};

void TestChatMenuButton::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_chat_menu_button"_s);
}

void TestChatMenuButton::init()
{
    m_fixture = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_fixture->start());
    // The signed-in user is among the contacts the server lists; the picker must leave them out.
    FakeContactRoutes &contacts = m_fixture->contactRoutes;
    contacts.addContact(
        FakeContactRoutes::contactRecord(u"k0"_s, SessionFixture::liLei().objectId, u"李雷"_s, kMenuContactTime));
    QJsonObject hanMeimei = FakeContactRoutes::contactRecord(u"k1"_s, u"u-hanmeimei"_s, u"韩梅梅"_s, kMenuContactTime);
    hanMeimei.insert(u"remarkName"_s, u"同桌"_s);
    contacts.addContact(hanMeimei);
    contacts.addContact(FakeContactRoutes::contactRecord(u"k2"_s, u"u-lily"_s, u"Lily"_s, kMenuContactTime));
    m_fixture->signIn();
    runTask(m_fixture->contacts->loadAllContacts());
    QCOMPARE(m_fixture->contacts->contacts().size(), 3);

    m_launcher = FakeLauncherBadge();
    m_badge = std::make_unique<AppBadgeService>(m_launcher);
    m_fixture->chat->setAppBadgeService(*m_badge);

    m_picker = std::make_shared<FakeOpenFileDialog>();
    const QString picture = m_pictures.filePath(u"lily.png"_s);
    QVERIFY(qrPicture(u"brevant:user:u-lily"_s).save(picture));
    m_picker->answer = picture;
    m_qr = std::make_unique<QRCodeService>(m_picker);
    ChatMenuController::setQRCodeServiceForTesting(m_qr.get());
}

void TestChatMenuButton::cleanup()
{
    m_bar.reset();
    m_fixture.reset();
    m_badge.reset();
    ChatMenuController::setQRCodeServiceForTesting(nullptr);
    m_qr.reset();
    ThemeProvider::instance().setLandscape(false);
}

QQuickItem *TestChatMenuButton::addMenuBar(bool groupChat, bool addFriend, bool scan)
{
    const auto flag = [](bool value) { return value ? u"true"_s : u"false"_s; };
    QQmlComponent component(m_fixture->scene.engine());
    component.setData(kMenuBar.arg(flag(groupChat), flag(addFriend), flag(scan)).toUtf8(), QUrl());
    m_bar.reset(qobject_cast<QQuickItem *>(component.create()));
    if (!m_bar) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    m_bar->setParentItem(m_fixture->scene.window()->contentItem());
    return m_bar.get();
}

QQuickItem *TestChatMenuButton::windowItem(const QString &name) const
{
    return itemNamed(m_fixture->scene.window()->contentItem(), name);
}

void TestChatMenuButton::click(QQuickItem *target)
{
    QVERIFY(target && target->isVisible());
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_fixture->scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestChatMenuButton::choose(const QString &value)
{
    QQuickItem *button = itemNamed(m_bar.get(), u"appBarCustomAction"_s)->childItems().value(0);
    click(button);
    QObject *menu = button->findChild<QObject *>(u"chatMenu"_s);
    QVERIFY(menu);
    // Open and laid out: its list has its height once the frame is polished.
    QTRY_VERIFY(menu->property("opened").toBool() && menu->property("height").toReal() > 0);
    QQuickItem *entry = nullptr;
    QTRY_VERIFY((entry = windowItem(u"chatMenuEntry_"_s + value)) && entry->isVisible() && entry->height() > 0);
    click(entry);
}

NavigatorState *TestChatMenuButton::wideLayoutWithPages()
{
    NavigatorState *detail = enterWideLayout(m_fixture->scene.window());
    CustomNavigator::of().pushNamed(u"/chat"_s);
    CustomNavigator::of().pushNamed(u"/contact-detail"_s);
    // The wide page slides in; a navigator in motion takes no taps.
    waitUntilSettled(m_fixture->rootNavigator());
    return detail;
}

void TestChatMenuButton::waitUntilSettled(NavigatorState *navigator)
{
    QTRY_VERIFY(!navigator->stackView()->property("busy").toBool());
}

QQuickItem *TestChatMenuButton::openMemberPicker(NavigatorState *detail)
{
    choose(u"group_chat"_s);
    // The panel was emptied, then the picker pushed onto it.
    [&] { QTRY_COMPARE(routeNames(detail), (QStringList{u"/"_s, QString()})); }();
    // Even without a transition the panel's stack settles a frame later.
    waitUntilSettled(detail);
    QQuickItem *picker = detail->pageAt(1);
    // Its rows come after its first frame.
    [&] { QTRY_VERIFY(picker->findChild<MemberSelectModel *>(u"memberSelection"_s)->isFilled()); }();
    return picker;
}

void TestChatMenuButton::buttonAndEntries_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("groupChat");
    QTest::addColumn<bool>("addFriend");
    QTest::addColumn<bool>("scan");

    QTest::newRow("narrow, every entry") << false << true << true << true;
    QTest::newRow("wide, every entry") << true << true << true << true;
    QTest::newRow("wide, without adding friends") << true << true << false << true;
    QTest::newRow("narrow, scanning only") << false << false << false << true;
}

void TestChatMenuButton::buttonAndEntries()
{
    QFETCH(bool, wide);
    QFETCH(bool, groupChat);
    QFETCH(bool, addFriend);
    QFETCH(bool, scan);
    ThemeProvider::instance().setLandscape(wide);
    QVERIFY(addMenuBar(groupChat, addFriend, scan));

    // On the wide layout's surface the icon takes the text colour; on the
    // narrow layout's coloured bar, the page background.
    QQuickItem *button = itemNamed(m_bar.get(), u"appBarCustomAction"_s)->childItems().value(0);
    const ThemeExtensions &theme = ThemeExtensions::instance();
    QTRY_VERIFY(QQmlProperty::read(button, u"icon.color"_s).value<QColor>() ==
                (wide ? theme.textPrimary() : theme.backgroundColor()));

    click(button);
    const struct
    {
        QString value;
        QString text;
        bool shown;
    } entries[] = {{u"group_chat"_s, u"发起群聊"_s, groupChat},
                   {u"add_friend"_s, u"添加朋友"_s, addFriend},
                   {u"scan"_s, u"扫一扫"_s, scan}};
    QTRY_VERIFY(windowItem(u"chatMenuEntry_scan"_s) && windowItem(u"chatMenuEntry_scan"_s)->isVisible());
    // The popup's column lays its rows out when it is next polished: wait
    // until the shown rows no longer share one place.
    QTRY_VERIFY([&] {
        QSet<qreal> tops;
        int shown = 0;
        for (const QString &value : {u"group_chat"_s, u"add_friend"_s, u"scan"_s}) {
            QQuickItem *item = windowItem(u"chatMenuEntry_"_s + value);
            if (!item || !item->isVisible()) continue;
            ++shown;
            tops.insert(item->mapToScene(QPointF(0, 0)).y());
        }
        return tops.size() == shown;
    }());
    qreal lastBottom = -1;
    for (const auto &entry : entries) {
        QQuickItem *item = windowItem(u"chatMenuEntry_"_s + entry.value);
        QCOMPARE(item->isVisible(), entry.shown);
        if (!entry.shown) continue;
        QCOMPARE(item->height(), 48.0);
        QCOMPARE(itemNamed(item, u"popupMenuRowText"_s)->property("text").toString(), entry.text);
        // In this order, one under the other.
        const qreal top = item->mapToScene(QPointF(0, 0)).y();
        QVERIFY(top >= lastBottom);
        lastBottom = top + item->height();
    }
}

void TestChatMenuButton::entriesOpenTheirPageOnAnEmptiedNavigator_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("route");

    QTest::newRow("wide: 添加朋友 in the panel") << true << u"add_friend"_s << u"/add-friend"_s;
    QTest::newRow("wide: 扫一扫 a picture in the panel") << true << u"scan"_s << u"/contact-detail"_s;
    QTest::newRow("narrow: 添加朋友 over the window") << false << u"add_friend"_s << u"/add-friend"_s;
    QTest::newRow("narrow: 扫一扫 a picture over the window") << false << u"scan"_s << u"/contact-detail"_s;
}

void TestChatMenuButton::entriesOpenTheirPageOnAnEmptiedNavigator()
{
    QFETCH(bool, wide);
    QFETCH(QString, entry);
    QFETCH(QString, route);
    QVERIFY(addMenuBar());
    NavigatorState *root = m_fixture->rootNavigator();
    const QStringList rootBefore = routeNames(root);

    if (wide) {
        NavigatorState *detail = wideLayoutWithPages();
        const QStringList rootWithWidePage = routeNames(root);
        QTRY_COMPARE(routeNames(detail), (QStringList{u"/"_s, u"/empty"_s, u"/chat"_s, u"/contact-detail"_s}));
        choose(entry);
        // Down to the panel's first, blank page.
        QTRY_COMPARE(routeNames(detail), (QStringList{u"/"_s, route}));
        // The list and the rest of the window stay.
        QCOMPARE(routeNames(root), rootWithWidePage);
    } else {
        CustomNavigator::of().pushNamed(u"/chat"_s);
        CustomNavigator::of().pushNamed(u"/contact-detail"_s);
        QTRY_COMPARE(root->depth(), rootBefore.size() + 2);
        waitUntilSettled(root);
        choose(entry);
        QTRY_COMPARE(routeNames(root), (QStringList{rootBefore.constFirst(), route}));
    }
    QVERIFY(m_fixture->server.requestsTo(kMenuCreatePath).isEmpty());
}

// A cancelled picture choice leaves the emptied navigator as it is.
void TestChatMenuButton::scanWithoutAPictureOpensNothing()
{
    m_picker->answer.reset();
    QVERIFY(addMenuBar());
    NavigatorState *root = m_fixture->rootNavigator();
    const QStringList rootBefore = routeNames(root);
    CustomNavigator::of().pushNamed(u"/chat"_s);
    QTRY_COMPARE(root->depth(), rootBefore.size() + 1);
    waitUntilSettled(root);
    choose(u"scan"_s);
    QTRY_COMPARE(m_picker->picks.size(), 1);
    QTRY_COMPARE(routeNames(root), QStringList{rootBefore.constFirst()});
    QTest::qWait(100);
    QCOMPARE(routeNames(root), QStringList{rootBefore.constFirst()});
}

void TestChatMenuButton::cancelledPickCreatesNothing()
{
    QVERIFY(addMenuBar());
    NavigatorState *detail = wideLayoutWithPages();
    QQuickItem *picker = openMemberPicker(detail);

    // The contacts without the signed-in user, under their pinyin initials, with their remark names.
    auto *selection = picker->findChild<MemberSelectModel *>(u"memberSelection"_s);
    QVERIFY(selection);
    QStringList nicknames;
    for (int row = 0; row < selection->rowCount(); ++row)
        nicknames.append(selection->data(selection->index(row), Qt::DisplayRole).toString());
    QCOMPARE(nicknames, (QStringList{u"H"_s, u"韩梅梅"_s, u"L"_s, u"Lily"_s}));
    QCOMPARE(selection->data(selection->index(1), MemberSelectModel::RemarkNameRole).toString(), u"同桌"_s);
    QCOMPARE(itemNamed(picker, u"appBarTitle"_s)->property("text").toString(), u"选择成员 (0)"_s);
    QCOMPARE(itemNamed(itemNamed(picker, u"memberConfirmBar"_s), u"bottomActionButton"_s)->property("text").toString(),
             u"确定"_s);

    // A member ticked, then back: nothing is created, the panel is blank again.
    click(itemNamed(picker, u"memberRow_u-lily"_s));
    QCOMPARE(selection->selectedCount(), 1);
    click(itemNamed(picker, u"appBarBackButton"_s));
    QTRY_COMPARE(routeNames(detail), QStringList{u"/"_s});
    // Nothing is on its way to the server: a creation sent on the cancel
    // arrives well within this bound (the refused creation below does).
    QVERIFY(!QTest::qWaitFor([this] { return !m_fixture->server.requestsTo(kMenuCreatePath).isEmpty(); },
                             kMenuNoRequestWaitMs));
    QVERIFY(m_fixture->chat->conversations().isEmpty());
    QVERIFY(!m_fixture->chat->currentConversationId());
}

void TestChatMenuButton::pickedMembersGetTheirGroupOpened()
{
    QVERIFY(addMenuBar());
    NavigatorState *detail = wideLayoutWithPages();
    QQuickItem *picker = openMemberPicker(detail);

    click(itemNamed(picker, u"memberRow_u-hanmeimei"_s));
    click(itemNamed(picker, u"memberRow_u-lily"_s));
    click(itemNamed(itemNamed(picker, u"memberConfirmBar"_s), u"bottomActionButton"_s));

    // The new group, open in the panel in place of the picker.
    QTRY_COMPARE(routeNames(detail), (QStringList{u"/"_s, u"/chat"_s}));
    const QList<FakeRequest> requests = m_fixture->server.requestsTo(kMenuCreatePath);
    QCOMPARE(requests.size(), 1);
    // The picked users in the picker's order.
    QCOMPARE(requests.constFirst().json().toObject().value("members"_L1).toArray(),
             (QJsonArray{u"u-lily"_s, u"u-hanmeimei"_s}));
    const auto group = detail->routes().constLast().arguments.value<ConversationModel>();
    QCOMPARE(group.objectId, u"c_group_1"_s);
    QCOMPARE(m_fixture->chat->currentConversationId(), u"c_group_1"_s);
    QCOMPARE(m_fixture->chat->currentConversationInfoId(), u"g_1"_s);
    QCOMPARE(m_fixture->chat->conversations().size(), 1);
    QCOMPARE(m_fixture->chat->conversations().constFirst().objectId, u"c_group_1"_s);
}

void TestChatMenuButton::refusedCreationOpensNothing()
{
    m_fixture->chatRoutes.setReply(kMenuCreatePath, FakeResponse::envelope(500, u"服务器繁忙"_s));
    QVERIFY(addMenuBar());
    NavigatorState *detail = wideLayoutWithPages();
    QQuickItem *picker = openMemberPicker(detail);
    LogCapture log;

    click(itemNamed(picker, u"memberRow_u-lily"_s));
    click(itemNamed(itemNamed(picker, u"memberConfirmBar"_s), u"bottomActionButton"_s));

    // The store logs the refusal; the menu then opens nothing.
    QTRY_VERIFY2(log.contains(u"创建群聊失败: 服务器繁忙"_s), qPrintable(log.joined()));
    QCoreApplication::processEvents();
    QCOMPARE(routeNames(detail), QStringList{u"/"_s});
    QVERIFY(m_fixture->chat->conversations().isEmpty());
    QVERIFY(!m_fixture->chat->currentConversationId());
}

BREVANT_TEST_MAIN(TestChatMenuButton)
#include "tst_chat_menu_button.moc"
