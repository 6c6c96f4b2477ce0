/*
 * Tries the file manager on the bus first and falls back to opening the folder through the
 * launcher. An error reply only leads to the fallback, and a missing bus goes straight to it.
 */
#include "platform/freedesktop_file_revealer.h"

#include "core/utils/logger.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const QString kFileRevealerTag = u"FileRevealer"_s;

// Gives the static function the two-argument signature that Launcher needs.
bool startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}
} // namespace

FreedesktopFileRevealer::FreedesktopFileRevealer()
    : FreedesktopFileRevealer(QDBusConnection::sessionBus(), startDetached)
{
}

FreedesktopFileRevealer::FreedesktopFileRevealer(const QDBusConnection &bus, Launcher launcher)
    : m_bus(bus)
    , m_launcher(std::move(launcher))
{
}

QCoro::Task<bool> FreedesktopFileRevealer::reveal(QString path)
{
    const QFileInfo info(path);
    // Copies: the call may outlive this object.
    const Launcher launcher = m_launcher;
    const QDBusConnection bus = m_bus;
    if (bus.isConnected()) {
        auto message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                      QString::fromLatin1(kInterface), u"ShowItems"_s);
        message << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
        const QDBusPendingCall call = bus.asyncCall(message);
        const QDBusMessage reply = co_await call;
        if (reply.type() != QDBusMessage::ErrorMessage) co_return true;
        Logger::info(u"No file manager on the session bus, opening the folder instead: "_s + reply.errorName(),
                     kFileRevealerTag);
    }
    // The folder and not the file: for /tmp/a.txt the opener gets /tmp, so the file itself is not
    // launched.
    co_return launcher(QString::fromLatin1(kOpener), {info.absolutePath()});
}
