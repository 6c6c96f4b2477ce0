import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The body of a text message: its text with web addresses as links, cut
// with "查看更多" under it when the message can be opened whole, selectable
// by mouse and touch. Its menu (a secondary click, a long press, or the
// bubble through showMessageMenuAt) is the message menu card: "复制",
// "复制到输入框" (inside a chat page), "全选", then the bubble's entries.
// While the pointer is over it, the message's whole text is the hovered
// text the message list's copy shortcut copies.
Item {
    id: view

    property string text
    property bool isOwn
    // The cut, in UTF-16 units; only with onExpand.
    property int maxLength: 300
    // function(): opens the whole message; null: the text is never cut.
    property var onExpand: null
    // function() returning MessageMenuAction values: the bubble's entries.
    property var menuActionsBuilder: null
    // function(text): puts a text into the chat input; null outside a chat page.
    property var onCopyToInput: null

    // The view keeps its own padding: a bubble adds none around it.
    readonly property bool padsItself: true
    // The next opening of the menu selects the whole text first.
    property bool selectAllPending: false
    // Where the last press on the text was, in window coordinates; null before any.
    property var lastPointerPosition: null
    // A plain text item draws the message; the selectable edit over it is
    // made only once the pointer comes over the text or its menu opens, so
    // rows that merely scroll past never build one.
    property bool selectable: false
    readonly property Item edit: editLoader.item

    readonly property bool hasSelection: edit !== null && edit.selectionEnd > edit.selectionStart
    readonly property color textColor: isOwn ? ThemeExtensions.backgroundColor : ThemeExtensions.textPrimary
    readonly property color linkColor: isOwn ? "white" : ThemeExtensions.primaryColor
    readonly property var built: TextMessageActions.build(text, maxLength, typeof onExpand === "function", linkColor)
    readonly property string shownText: built.shown
    // The selected part of the shown text, its paragraph breaks back as "\n".
    readonly property string selectedPart: edit !== null ? edit.selectedText.replace(/\u2029/g, "\n") : ""
    readonly property string hoveredLink: edit !== null ? edit.hoveredLink : label.hoveredLink

    // A recycled view shows another message: no edit until it is wanted again.
    onTextChanged: selectable = hover.hovered

    // The selectable edit, made now if it was not yet.
    function selectableEdit() {
        selectable = true;
        return editLoader.item;
    }

    // Opens the menu for a press at `position` (window coordinates) on the bubble.
    function showMessageMenuAt(position) {
        lastPointerPosition = position;
        const shown = selectableEdit();
        if (!hasSelection)
            shown.selectAll();
        showSelectionMenu();
    }

    function showSelectionMenu() {
        const shown = selectableEdit();
        if (selectAllPending) {
            selectAllPending = false;
            // After this frame, while the view still stands.
            Qt.callLater(() => {
                if (!view.edit)
                    return;
                view.edit.selectAll();
                view.showSelectionMenu();
            });
            return;
        }
        const own = [MessageMenus.action("M9 9 H20 V20 H9 Z M5 15 H4 V4 H15 V5", "复制", () => view.copySelection())];
        if (typeof onCopyToInput === "function")
            own.push(MessageMenus.action("M3 6 H21 V18 H3 Z M7 10 H7.5 M11 10 H11.5 M15 10 H15.5 M8 14 H16", "复制到输入框",
                                         () => view.copySelectionToInput()));
        own.push(MessageMenus.action("M4 4 H20 V20 H4 Z M8 8 H16 V16 H8 Z", "全选", () => view.selectableEdit().selectAll()));
        const bubbleEntries = typeof menuActionsBuilder === "function" ? menuActionsBuilder() || [] : [];
        MessageMenus.show(view, lastPointerPosition !== null ? lastPointerPosition : menuAnchor(), [own, bubbleEntries]);
    }

    // Without a press: under the selection's start.
    function menuAnchor() {
        const shown = selectableEdit();
        const rect = shown.positionToRectangle(shown.selectionStart);
        return shown.mapToItem(null, rect.x, rect.y + rect.height);
    }

    function copySelection() {
        TextMessageActions.copy(selectedPart);
    }

    function copySelectionToInput() {
        const part = selectedPart;
        if (part.length === 0)
            return;
        TextMessageActions.copy(part);
        if (typeof onCopyToInput === "function")
            onCopyToInput(part);
    }

    function openLink(link) {
        const index = parseInt(link);
        const links = view.built.links;
        if (index >= 0 && index < links.length && links[index].length > 0)
            TextMessageActions.openLink(view, links[index]);
    }

    // Presses on the text, drawn by the plain item or the edit: a left press
    // notes where and cancels a pending select-all; a long press selects all
    // and opens the menu; a secondary press selects all when nothing is.
    function notePress(scenePosition) {
        lastPointerPosition = scenePosition;
        selectAllPending = false;
    }

    function holdPress(scenePosition) {
        lastPointerPosition = scenePosition;
        selectAllPending = true;
        showSelectionMenu();
    }

    function secondaryPress(scenePosition) {
        lastPointerPosition = scenePosition;
        selectAllPending = !hasSelection;
    }

    // The presses of one of the two text items.
    component TextPresses: Item {
        anchors.fill: parent

        TapHandler {
            objectName: "textPress"
            acceptedButtons: Qt.LeftButton
            onPressedChanged: if (pressed) view.notePress(point.scenePressPosition)
            onLongPressed: view.holdPress(point.scenePressPosition)
        }

        MouseArea {
            objectName: "textSecondaryClick"
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            cursorShape: view.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
            onPressed: mouse => view.secondaryPress(mapToItem(null, mouse.x, mouse.y))
            onClicked: view.showSelectionMenu()
        }
    }

    implicitWidth: label.implicitWidth + 24
    implicitHeight: content.implicitHeight + 8

    HoverHandler {
        id: hover

        objectName: "textHover"
        cursorShape: view.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
        onHoveredChanged: {
            if (hovered)
                view.selectable = true;
            hovered ? TextMessageHoverRegistry.enter(view.text) : TextMessageHoverRegistry.exit(view.text);
        }
    }

    Column {
        id: content

        x: 12
        y: 4
        width: view.width - 24
        spacing: 0

        Item {
            width: parent.width
            height: label.implicitHeight

            Text {
                id: label

                // Presses on it are the text's (see MessageBubbleGestures).
                readonly property bool isMessageText: true

                objectName: "textMessageText"
                width: parent.width
                visible: view.edit === null
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                text: view.built.html
                color: view.textColor
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                font.weight: Font.Normal
                Accessible.role: Accessible.StaticText
                Accessible.name: view.shownText
                onLinkActivated: link => view.openLink(link)

                TextPresses {}
            }

            Loader {
                id: editLoader

                width: parent.width
                active: view.selectable

                sourceComponent: TextEdit {
                    objectName: "textMessageEdit"
                    readOnly: true
                    selectByMouse: true
                    persistentSelection: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: view.built.html
                    color: view.textColor
                    selectedTextColor: view.textColor
                    selectionColor: TextMessageActions.selectionColor(view.isOwn ? ThemeExtensions.primaryColor
                                                                                 : ThemeExtensions.theme.colorScheme.surface)
                    font: label.font
                    Accessible.role: Accessible.StaticText
                    Accessible.name: view.shownText
                    onLinkActivated: link => view.openLink(link)

                    TextPresses {}
                }
            }
        }

        AbstractButton {
            id: more

            objectName: "showMoreButton"
            visible: view.built.cut
            anchors.right: view.isOwn ? parent.right : undefined
            implicitWidth: moreLabel.implicitWidth + 8
            implicitHeight: visible ? 28 : 0
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: "查看更多"
            Accessible.onPressAction: if (typeof view.onExpand === "function") view.onExpand()
            onClicked: if (typeof view.onExpand === "function") view.onExpand()

            contentItem: Label {
                id: moreLabel

                text: "查看更多"
                font.pixelSize: 12
                color: view.linkColor
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
                // The button carries the name.
                Accessible.ignored: true
            }

            background: Rectangle {
                color: "transparent"
                radius: 4
                border.width: more.visualFocus ? 2 : 0
                border.color: ThemeExtensions.primaryColor
            }
        }
    }
}
