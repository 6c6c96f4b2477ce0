import QtQuick
import Brevant

// The contacts tab: contacts and friend requests.
TabPageScaffold {
    title: "通讯录"

    LoginStatusCheck {
        objectName: "loginStatusCheck"
    }
}
