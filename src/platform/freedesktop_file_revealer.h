#pragma once

#include "platform/file_revealer.h"

#include <QDBusConnection>
#include <QStringList>

#include <functional>

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems,
// which Nautilus, Dolphin, Nemo, Caja and Thunar offer) to show the file
// selected; without one, opens the file's folder with xdg-open. The path only
// ever travels as a file URI or as one program argument: no shell reads it.
class FreedesktopFileRevealer : public FileRevealer
{
public:
    static constexpr auto kService = "org.freedesktop.FileManager1";
    static constexpr auto kPath = "/org/freedesktop/FileManager1";
    static constexpr auto kInterface = "org.freedesktop.FileManager1";
    static constexpr auto kOpener = "xdg-open";

    // Starts a program with an argument list, without waiting for it; true when it started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // Over the session bus, starting programs with QProcess::startDetached.
    FreedesktopFileRevealer();
    FreedesktopFileRevealer(const QDBusConnection &bus, Launcher launcher);

    QCoro::Task<bool> reveal(QString path) override;

private:
    QDBusConnection m_bus;
    Launcher m_launcher;
};
