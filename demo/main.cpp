// brevant-demo-server [port]: a Brevant server on 127.0.0.1 to try the client
// with (scripts/run --demo starts it beside the client). Ends on SIGINT or SIGTERM.
#include "demo_server.h"
#include "demo_tags.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2];

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

int main(int argc, char *argv[])
{
    // A GUI application only for the image helpers the fake server shares; it opens no window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    quint16 port = DemoServer::kDefaultPort;
    if (argc > 1) {
        bool ok = false;
        port = QByteArray(argv[1]).toUShort(&ok);
        if (!ok || port == 0) {
            std::fprintf(stderr, "usage: %s [port]\n", argv[0]);
            return 2;
        }
    }

    DemoServer server;
    if (!server.start(port)) {
        std::fprintf(stderr, "brevant-demo-server: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    std::printf("brevant-demo-server: listening on 127.0.0.1:%u; demo account %s, password %s\n",
                unsigned(server.port()), DemoServer::kDemoAccount, DemoServer::kDemoPassword);
    std::printf("brevant-demo-server: also %s (settings without tags) and %s (tags saved empty), same password\n",
                kDemoTaglessAccount, kDemoUntaggedAccount);
    // No mail leaves the demo: every password reset takes this code.
    std::printf("brevant-demo-server: password reset code %s\n", FakeUserRoutes::kVerifyCode);
    std::fflush(stdout);

    // Signals end the event loop through a pipe, so the server closes in order.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return 1;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    return QGuiApplication::exec();
}
