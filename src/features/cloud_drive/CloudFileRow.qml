import QtQuick
import QtQuick.Controls.Basic
import Brevant

// One entry of the list layout: check box while a selection exists, its
// picture (folder icon, thumbnail with a video veil, or the type's icon),
// its name and a line of type, size and time.
ItemDelegate {
    id: row

    required property int index
    required property string objectId
    required property string name
    required property string subtitle
    required property string picture
    required property bool isFolder
    required property bool isVideo
    required property bool selected
    required property string iconName
    required property color iconColor
    required property string typeName
    property bool selecting: false

    signal tapped(int index)
    signal selectToggled(string objectId)
    // A long press, a secondary click or the menu key: the entry's action sheet.
    signal menuRequested(string objectId)

    width: ListView.view ? ListView.view.width : implicitWidth
    padding: 12
    focusPolicy: Qt.StrongFocus
    highlighted: selected
    Accessible.role: Accessible.ListItem
    Accessible.name: name + "，" + typeName
    Accessible.description: subtitle
    Accessible.onPressAction: row.tapped(row.index)
    Accessible.onToggleAction: row.selectToggled(row.objectId)

    // The keyboard: Enter or Space opens (or toggles while selecting), Ctrl+Space toggles.
    Keys.onReturnPressed: row.tapped(row.index)
    Keys.onSpacePressed: event => {
        if (event.modifiers & Qt.ControlModifier)
            row.selectToggled(row.objectId);
        else
            row.tapped(row.index);
    }
    // The pointer: a click opens (or toggles while selecting), Ctrl+click
    // toggles. The content lies above it, so that the check box takes its own clicks.
    Keys.onMenuPressed: row.menuRequested(row.objectId)
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressAndHold: row.menuRequested(row.objectId)
        onClicked: mouse => {
            row.forceActiveFocus();
            if (mouse.button === Qt.RightButton)
                row.menuRequested(row.objectId);
            else if (mouse.modifiers & Qt.ControlModifier)
                row.selectToggled(row.objectId);
            else
                row.tapped(row.index);
        }
    }

    // The row's colour over the listing's surface.
    readonly property color groundColor: selected
        ? Qt.tint(ThemeExtensions.surfaceColor, Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                                         ThemeExtensions.primaryColor.b, 0.08))
        : (visualFocus ? Qt.tint(ThemeExtensions.surfaceColor, ThemeExtensions.dividerColor)
                       : ThemeExtensions.surfaceColor)

    background: Rectangle {
        color: row.selected ? Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                      ThemeExtensions.primaryColor.b, 0.08)
                            : (row.visualFocus ? ThemeExtensions.dividerColor : "transparent")
    }

    // Plain positions, no layouts: rows are made and reused as the list scrolls.
    contentItem: Item {
        z: 1
        implicitWidth: texts.x + Math.max(nameLabel.implicitWidth, subtitleLabel.implicitWidth)
        implicitHeight: Math.max(44, check.visible ? check.implicitHeight : 0, texts.height)

        AppCheckBox {
            id: check

            anchors.verticalCenter: parent.verticalCenter
            visible: row.selecting
            checked: row.selected
            Accessible.name: "选择 " + row.name
            onToggled: row.selectToggled(row.objectId)
        }

        Item {
            id: picture

            x: check.visible ? check.width + 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44

            CloudFileIcon {
                anchors.centerIn: parent
                visible: row.picture === ""
                name: row.iconName
                size: 36
                color: row.isFolder ? "#2196F3" : row.iconColor
            }

            Item {
                anchors.fill: parent
                visible: row.picture !== ""

                ImageView {
                    objectName: "fileThumbnail"
                    anchors.fill: parent
                    thumbnail: row.picture
                }

                Rectangle {
                    anchors.fill: parent
                    visible: row.isVideo
                    color: Qt.rgba(0, 0, 0, 0.26)

                    CloudFileIcon {
                        anchors.centerIn: parent
                        name: "play_circle_fill"
                        size: 24
                        color: "white"
                    }
                }

                // Rounds the picture's and the veil's corners without a mask:
                // a ring in the row's own colour whose inner edge is the rounded box.
                CloudPictureCorners {
                    cornerRadius: 6
                    groundColor: row.groundColor
                }
            }
        }

        Column {
            id: texts

            x: picture.x + picture.width + 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x
            spacing: 2

            Label {
                id: nameLabel

                width: parent.width
                text: row.name
                textFormat: Text.PlainText
                color: ThemeExtensions.textPrimary
                font.pixelSize: ThemeExtensions.fontSizeLarge
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }

            Label {
                id: subtitleLabel

                width: parent.width
                text: row.subtitle
                textFormat: Text.PlainText
                color: ThemeExtensions.textTertiary
                font.pixelSize: ThemeExtensions.fontSizeSmall
                elide: Text.ElideRight
            }
        }
    }
}
