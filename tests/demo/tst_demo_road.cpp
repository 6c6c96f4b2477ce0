#include "atspi_client.h"
#include "atspi_desktop.h"
#include "build_paths.h"
#include "test_registry.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr auto kDemoAccount = "demo@brevant.test";
constexpr auto kDemoPassword = "Demo-2026";
#ifdef __SANITIZE_ADDRESS__
// Instrumented, the client starts and draws several times slower than a user's build.
constexpr int kSlowdown = 6;
#else
constexpr int kSlowdown = 1;
#endif
// The client must be on the accessibility bus this soon after `scripts/run --demo`.
// It takes about three seconds on an idle machine; the script first checks the
// build and the demo server makes its sample pictures and media before it
// listens, each several times slower beside a whole suite of tests.
constexpr int kRegistrationTimeoutMs = 60000 * kSlowdown;
constexpr int kStepTimeoutMs = 15000 * kSlowdown;

// A port nobody listens on now, for the demo server.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}
} // namespace

// A new user's road through the demo, walked the way a screen reader user
// walks it: `scripts/run --demo` on a desktop with an accessibility bus, the
// client found on that bus, and every step taken through AT-SPI alone (nodes
// found by role and name, driven by their actions and editable text): sign
// in with the demo account, open 张伟's chat and read the messages its
// unread count promised, send one and hear it acknowledged, then find the
// project group's members by name on its detail page, and open a folder of
// the drive.
class TestDemoRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void aNewUserWalksTheDemoThroughAssistiveTechnology();

private:
    // The first showing node under `root` that `matches`, waited for.
    std::optional<AtSpiNode> await(const std::function<AtSpiNode()> &root,
                                   const std::function<bool(const AtSpiNode &)> &matches,
                                   int timeoutMs = kStepTimeoutMs);
    std::optional<AtSpiNode> await(AtSpiClient::Role role, const QString &name, int timeoutMs = kStepTimeoutMs);
    std::optional<AtSpiNode> awaitStartingWith(AtSpiClient::Role role, const QString &prefix);
    // Runs `action` on the node of `role` named `name` (or, with `prefix`,
    // whose name begins so), once it shows; false when it never does.
    bool act(AtSpiClient::Role role, const QString &name, const QString &action, bool prefix = false);
    // What the application shows now, for a failure's message.
    QByteArray tree() const;

    AtSpiDesktop m_desktop;
    QTemporaryDir m_demoHome;
    QProcess m_run;
    std::unique_ptr<AtSpiClient> m_atspi;
    AtSpiNode m_application;
};

void TestDemoRoad::initTestCase()
{
    QVERIFY2(m_desktop.start(), qPrintable(m_desktop.errorString()));
    m_atspi = std::make_unique<AtSpiClient>(m_desktop.accessibilityBusAddress());
    QVERIFY(m_atspi->isConnected());
    QVERIFY(m_demoHome.isValid());
}

void TestDemoRoad::cleanupTestCase()
{
    if (m_run.state() != QProcess::NotRunning) {
        // scripts/run leads a process group of its own: the demo server and the
        // client's private session end with it.
        ::kill(-pid_t(m_run.processId()), SIGTERM);
        if (!m_run.waitForFinished(15000)) {
            ::kill(-pid_t(m_run.processId()), SIGKILL);
            m_run.waitForFinished();
        }
    }
    m_atspi.reset();
}

std::optional<AtSpiNode> TestDemoRoad::await(const std::function<AtSpiNode()> &root,
                                             const std::function<bool(const AtSpiNode &)> &matches, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (auto found = m_atspi->find(root(), matches)) return found;
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

std::optional<AtSpiNode> TestDemoRoad::await(AtSpiClient::Role role, const QString &name, int timeoutMs)
{
    return await([this] { return m_application; },
                 [&](const AtSpiNode &node) { return m_atspi->name(node) == name && m_atspi->role(node) == role; },
                 timeoutMs);
}

std::optional<AtSpiNode> TestDemoRoad::awaitStartingWith(AtSpiClient::Role role, const QString &prefix)
{
    return await(
        [this] { return m_application; },
        [&](const AtSpiNode &node) { return m_atspi->role(node) == role && m_atspi->name(node).startsWith(prefix); });
}

bool TestDemoRoad::act(AtSpiClient::Role role, const QString &name, const QString &action, bool prefix)
{
    const auto node = prefix ? awaitStartingWith(role, name) : await(role, name);
    return node && m_atspi->doAction(*node, action);
}

QByteArray TestDemoRoad::tree() const
{
    return m_atspi->describe(m_application).join(u'\n').toUtf8();
}

void TestDemoRoad::aNewUserWalksTheDemoThroughAssistiveTechnology()
{
    const quint16 port = freeLoopbackPort();
    QVERIFY(port != 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The desktop the user runs it from: its session bus and nothing else of this test's.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_desktop.sessionBusAddress());
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_desktop.runtimeDirectory());
    environment.remove(u"AT_SPI_BUS_ADDRESS"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // The tree built: the script finds nothing to do, in the folder this test runs from.
    environment.insert(u"BUILD_DIR"_s, fromTestExecutableFolder(QStringLiteral(BREVANT_BUILD_DIR)));
    environment.insert(u"BREVANT_DEMO_PORT"_s, QString::number(port));
    environment.insert(u"BREVANT_DEMO_HOME"_s, m_demoHome.path());
    m_run.setProcessEnvironment(environment);
    m_run.setProcessChannelMode(QProcess::ForwardedChannels);
    m_run.setChildProcessModifier([] { ::setsid(); });
    QElapsedTimer sinceStart;
    sinceStart.start();
    m_run.start(fromTestExecutableFolder(QStringLiteral(BREVANT_SOURCE_DIR "/scripts/run")), {u"--demo"_s});
    QVERIFY2(m_run.waitForStarted(), qPrintable(m_run.errorString()));

    // The client registers on the desktop's accessibility bus, its private keyring notwithstanding.
    std::optional<AtSpiNode> application;
    while (!application && sinceStart.elapsed() < kRegistrationTimeoutMs && m_run.state() == QProcess::Running) {
        for (const AtSpiNode &node : m_atspi->applications())
            if (m_atspi->name(node).compare(u"brevant"_s, Qt::CaseInsensitive) == 0) application = node;
        if (!application) QTest::qWait(100);
    }
    QVERIFY2(application, "the client is not on the accessibility bus in time after scripts/run --demo");
    qInfo("on the accessibility bus %lld ms after scripts/run --demo", sinceStart.elapsed());
    m_application = *application;

    // The sign-in page: typed text goes in through the fields' editable text.
    const auto account = await(AtSpiClient::Text, u"账号"_s, 20000 * kSlowdown);
    QVERIFY2(account, tree());
    QVERIFY(m_atspi->setText(*account, QString::fromLatin1(kDemoAccount)));
    const auto password = await(AtSpiClient::PasswordText, u"密码"_s);
    QVERIFY2(password, tree());
    QVERIFY(m_atspi->setText(*password, QString::fromLatin1(kDemoPassword)));
    // The demo server's address came with the demo's settings: it answers the ping.
    QVERIFY2(await([this] { return m_application; },
                   [&](const AtSpiNode &node) {
                       return m_atspi->name(node) == u"服务器地址"_s &&
                              m_atspi->description(node).startsWith(u"连接正常"_s);
                   }),
             tree());

    // Without the agreement, sign-in refuses, and the refusal is announced.
    QVERIFY2(act(AtSpiClient::PushButton, u"登录"_s, u"Press"_s), tree());
    QVERIFY2(await(AtSpiClient::Alert, u"请先阅读并同意《用户协议》和《隐私政策》"_s), tree());

    const auto agreement = await(AtSpiClient::CheckBox, u"已阅读并同意《用户协议》和《隐私政策》"_s);
    QVERIFY2(agreement, tree());
    QVERIFY(m_atspi->doAction(*agreement, u"Toggle"_s));
    QTRY_VERIFY(m_atspi->hasState(*agreement, AtSpiClient::Checked));
    QVERIFY2(act(AtSpiClient::PushButton, u"登录"_s, u"Press"_s), tree());

    // The conversation list: 张伟 with the two unread messages its preview promises.
    QVERIFY2(act(AtSpiClient::ListItem, u"张伟，2 条未读"_s, u"Press"_s, true), tree());
    for (const QString &message : {u"张伟：下午三点的评审会照常进行吗？"_s, u"张伟：看到了，会上一起过一下。"_s,
                                   u"我：第三页的排期我标了两处疑问。，已读"_s})
        QVERIFY2(await(AtSpiClient::ListItem, message), message.toUtf8() + "\n" + tree());

    // A message sent is acknowledged: it no longer reads as being sent.
    const QString text = u"好的，三点见。"_s;
    const auto input = await(AtSpiClient::Text, u"输入消息"_s);
    QVERIFY2(input, tree());
    QVERIFY(m_atspi->setText(*input, text));
    QVERIFY2(act(AtSpiClient::PushButton, u"发送"_s, u"Press"_s), tree());
    QVERIFY2(await(AtSpiClient::ListItem, u"我："_s + text + u"，未读"_s), tree());

    // The project group's detail page names its members.
    QVERIFY2(act(AtSpiClient::ListItem, u"项目组"_s, u"Press"_s, true), tree());
    QVERIFY2(await(AtSpiClient::ListItem, u"王芳：新版本的安装包已上传到云盘。"_s), tree());
    const auto chatBar = await(AtSpiClient::ToolBar, u"项目组(4)"_s);
    QVERIFY2(chatBar, tree());
    const auto details =
        await([&] { return *chatBar; },
              [&](const AtSpiNode &node) {
                  return m_atspi->role(node) == AtSpiClient::PushButton && m_atspi->name(node) == u"更多"_s;
              });
    QVERIFY2(details, tree());
    QVERIFY(m_atspi->doAction(*details, u"Press"_s));
    QVERIFY2(await(AtSpiClient::ToolBar, u"群聊详情(4)"_s), tree());
    for (const QString &member : {u"演示用户"_s, u"张伟"_s, u"王芳"_s, u"李娜"_s})
        QVERIFY2(await(AtSpiClient::PushButton, member), member.toUtf8() + "\n" + tree());

    // The drive tab lists the demo drive; a folder opens in place.
    QVERIFY2(act(AtSpiClient::PageTab, u"网盘"_s, u"Press"_s), tree());
    QVERIFY2(act(AtSpiClient::ListItem, u"项目资料，文件夹"_s, u"Press"_s), tree());
    QVERIFY2(awaitStartingWith(AtSpiClient::ListItem, u"需求文档 v3.docx，"_s), tree());
}

BREVANT_TEST_MAIN(TestDemoRoad)

#include "tst_demo_road.moc"
