// brevant-bare-window: the least a Qt Quick program shows, as the start-up
// benchmark's measure: one window of the client's size with a line of text,
// from the same Qt, with nothing else loaded or run.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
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
