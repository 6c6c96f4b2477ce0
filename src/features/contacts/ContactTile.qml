import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One contact row: the avatar (its placeholder from the nickname), the
// remark name or else the nickname, and the signature when there is one.
// A selected row is filled with the primary colour at 20 %. A tap, Enter or
// Space, or assistive technology's press runs `tapCallback`.
Rectangle {
    id: tile

    // The ContactModel.
    required property var contact
    property bool selected: false
    // function()
    property var tapCallback: null
    // The divider under the row (1 high, indented 70).
    property bool showDivider: false

    readonly property string userId: contact ? contact.user.objectId : ""
    readonly property string title: !contact ? "" : contact.remarkName.length > 0 ? contact.remarkName
                                                                                 : contact.user.nickname
    readonly property string signature: contact ? contact.user.signature : ""

    function tap() {
        if (typeof tapCallback === "function")
            tapCallback();
    }

    objectName: "contactTile_" + userId
    implicitHeight: Math.max(44, texts.implicitHeight) + 16
    color: selected ? Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                              ThemeExtensions.primaryColor.b, 0.2)
                    : ThemeExtensions.surfaceColor

    Accessible.role: Accessible.ListItem
    Accessible.name: signature.length > 0 ? title + "，" + signature : title
    Accessible.selected: selected
    Accessible.onPressAction: tap()

    activeFocusOnTab: true
    Keys.onReturnPressed: tap()
    Keys.onEnterPressed: tap()
    Keys.onSpacePressed: tap()

    TapHandler {
        onTapped: tile.tap()
    }

    // Where the keyboard's focus is.
    Rectangle {
        anchors.fill: parent
        visible: tile.activeFocus
        color: "transparent"
        border.width: 2
        border.color: ThemeExtensions.primaryColor
    }

    Rectangle {
        objectName: "contactDivider"
        visible: tile.showDivider
        anchors.left: parent.left
        anchors.leftMargin: 70
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: ThemeExtensions.dividerColor
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        AvatarView {
            objectName: "contactAvatar"
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            Layout.alignment: Qt.AlignVCenter
            avatar: tile.contact ? tile.contact.user.avatar : ""
            name: tile.contact ? tile.contact.user.nickname : ""
            Accessible.ignored: true
        }

        ColumnLayout {
            id: texts

            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                objectName: "contactTitle"
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
                Accessible.ignored: true
            }

            Label {
                objectName: "contactSignature"
                Layout.fillWidth: true
                visible: tile.signature.length > 0
                text: tile.signature
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.textTertiary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                Accessible.ignored: true
            }
        }
    }
}
