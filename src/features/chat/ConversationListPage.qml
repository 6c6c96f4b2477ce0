import QtQuick
import Brevant

// The messages tab: the conversation list.
TabPageScaffold {
    title: "消息"
}
