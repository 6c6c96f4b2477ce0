/*
 * Takes one page through its whole life in a single test: it is pushed while signed out, the login
 * happens underneath it, and the finished window is decoded from a screenshot. The page is pushed
 * once and not reopened, so the change from spinner to card has to come from the login. The
 * account must be registered with the fake routes before that login can succeed.
 */
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/qr_image_decoder.h"
#include "features/auth/auth_provider.h"
#include "home_session_fixture.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The user's own QR card on "/qr-code": a spinner alone while nobody is
// signed in, the card once somebody is, and a code that reads back as the
// user's QR text.
class TestQRCardPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theCardFollowsTheSignIn();

private:
    QTemporaryDir m_settingsDir;
};

void TestQRCardPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_qr_card_page"_s);
}

void TestQRCardPage::theCardFollowsTheSignIn()
{
    HomeSessionFixture f;
    QVERIFY(f.start());
    f.scene.window()->resize(420, 760);
    const FakeUserRoutes::Account u1{.objectId = u"u1"_s,
                                     .account = u"u1.card"_s,
                                     .password = u"Card-2024"_s,
                                     .nickname = u"韩梅梅"_s,
                                     .phone = u"13800138111"_s,
                                     .email = u"u1@example.com"_s};
    f.session.session.routes.addAccount(u1);
    f.startSignedOut();
    // The result goes to an empty handler instead of being awaited, since the test goes on while
    // the page is still open.
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::qrCode()), f.scene.window(), [](const QVariant &) {});
    QQuickItem *spinner = nullptr;
    // The lookup runs again on each retry, so `spinner` is set once the page exists.
    QTRY_VERIFY_WITH_TIMEOUT((spinner = itemNamed(f.homePage(), u"qrCodePageSpinner"_s)) && spinner->isVisible(),
                             30'000);
    QVERIFY(!itemNamed(f.homePage(), u"qrCodeDisplayPage"_s));

    QVERIFY(runTask(f.auth->login(u1.account, SessionFixture::deviceInfo(), u1.password)));
    QQuickItem *card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((card = itemNamed(f.homePage(), u"qrCodeDisplayPage"_s)) != nullptr, 10'000);
    // Reads the item found before the login, so this relies on the page hiding its spinner rather
    // than destroying it.
    QVERIFY(!spinner->isVisible());
    QCOMPARE(card->property("title").toString(), u"我的二维码"_s);
    // Built from the objectId, not the account: "u1" gives "brevant:user:u1", while "u1.card"
    // appears nowhere in it.
    QCOMPARE(card->property("qrData").toString(), u"brevant:user:u1"_s);
    QCOMPARE(card->property("name").toString(), u"韩梅梅"_s);
    QCOMPARE(card->property("cardId").toString(), u"u1"_s);
    QCOMPARE(card->property("subtitle").toString(), u"扫码添加好友"_s);
    QVERIFY(card->property("isShowId").toBool());

    // The drawn code reads back as the text, with nothing after the id.
    QTRY_VERIFY(!CustomNavigator::of().navigatorState()->stackView()->property("busy").toBool());
    QQuickItem *widget = itemNamed(card, u"qrCodeWidget"_s);
    QVERIFY(widget);
    QStringList read;
    // Each retry grabs a new picture. The list must match exactly, so a second code in the window
    // fails as surely as none.
    QTRY_VERIFY_WITH_TIMEOUT((read = decodeQrCodes(f.scene.window()->grabWindow())) == QStringList{u"brevant:user:u1"_s},
                             10'000);
    // Outside the temporary settings directory, so the picture outlives the run.
    const QString shots = QDir::temp().filePath(u"brevant-contacts-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(f.scene.window()->grabWindow().save(QDir(shots).filePath(u"qr-card.png"_s)));
}

// The class is declared in a .cpp, so its moc output has to be included after it.
BREVANT_TEST_MAIN(TestQRCardPage)
#include "tst_qr_card_page.moc"
