// brevant-bare-window: the least a Qt Quick program shows, as the start-up
// benchmark's measure: one window of the client's size with a line of text,
// from the same Qt, with nothing else loaded or run.
// brevant-bare-window-multimedia: the same window with Qt Multimedia linked
// (and so mapped at start with what it pulls in), never used: what the
// library costs a start that does not need it.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

#ifdef BREVANT_BARE_WITH_MULTIMEDIA
#include <QAudioDevice>
#include <QMediaDevices>
#endif

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
#ifdef BREVANT_BARE_WITH_MULTIMEDIA
    // Never true: keeps the library on the link line.
    if (argc > 1000) return int(QMediaDevices::audioOutputs().size());
#endif
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
Window {
    width: 1100
    height: 720
    visible: true
    title: "bare"
    color: "white"
    Text {
        anchors.centerIn: parent
        text: "Brevant"
        font.pixelSize: 24
    }
}
)");
    if (engine.rootObjects().isEmpty()) return 1;
    return QGuiApplication::exec();
}
