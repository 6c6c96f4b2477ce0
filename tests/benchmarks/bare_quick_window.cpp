// brevant-bare-window: the least a Qt Quick program shows, as the start-up
// benchmark's measure: one window of the client's size with a line of text,
// from the same Qt, with nothing else loaded or run.
// brevant-bare-window-multimedia: the same window with Qt Multimedia linked
// (and so mapped at start with what it pulls in), never used: what the
// library costs a start that does not need it.
// brevant-bare-window-cjk: the same window with the sign-in page's Chinese
// texts below the line, in the page's two weights: what showing that script
// costs a start (its fallback font faces, their tables and glyphs).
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
        id: line
        anchors.centerIn: parent
        text: "Brevant"
        font.pixelSize: 24
    }
)"
#ifdef BREVANT_BARE_WITH_CJK
                    R"(
    Column {
        anchors.top: line.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        Text {
            text: "登录"
            font.pixelSize: 18
            font.bold: true
        }
        Text {
            width: 400
            wrapMode: Text.Wrap
            text: "账号 请输入手机号/邮箱 密码 请输入密码 服务器地址 例如：192.168.3.20:9009 使用HTTPS "
                + "没有账号？去注册 找回密码 已阅读并同意《用户协议》和《隐私政策》 前往【Brevant】官网，下载服务端软件"
            font.pixelSize: 14
        }
    }
)"
#endif
                    R"(
}
)");
    if (engine.rootObjects().isEmpty()) return 1;
    return QGuiApplication::exec();
}
