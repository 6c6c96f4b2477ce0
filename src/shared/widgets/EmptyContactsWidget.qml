import QtQuick
import Brevant

// What a contact list without contacts shows.
EmptyWidget {
    icon: "personOutline"
    message: "暂无联系人"
    iconSize: 64
}
