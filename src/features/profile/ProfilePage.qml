import QtQuick
import Brevant

// The profile tab.
TabPageScaffold {
    title: "我"

    LoginStatusCheck {
        objectName: "loginStatusCheck"
    }
}
