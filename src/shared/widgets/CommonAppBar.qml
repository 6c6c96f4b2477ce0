import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The title bar of a page: a 56-high toolbar with the title centred in bold,
// a back button while the page's own route has one below it, the actions at
// the end, and an optional tab strip (`bottomWidget`) under it.
//
// Colours: in the wide layout the bar is the surface colour with the primary
// text colour, whatever the page asks for; in the narrow layout it is
// `backgroundColor` (the theme colour when null) with `foregroundColor` (the
// surface colour when null) for the title, icons and texts.
//
// With `showSearch` a SearchFieldWidget takes the title's place. Its text is
// `searchText`: set it to fill the field, read it (or searchTextChanged) to
// see what the user typed; `searchChangedCallback` hears every edit.
Item {
    id: bar

    property string title
    // Shown instead of the title text.
    property Component titleWidget: null
    property list<AppBarAction> actions
    // Shown at the start instead of the back button.
    property Component leading: null
    // Colours of the narrow layout; null: the theme's.
    property var backgroundColor: null
    property var foregroundColor: null
    // The shadow's height; null: 4 with showShadow, 0 without.
    property var elevation: null
    property bool showShadow: true
    // A tab strip under the toolbar; its implicit height adds to the bar's.
    // (Not `bottom`: that name is an anchor line of every item.)
    property Component bottomWidget: null
    // Offers the back button when the page can be popped.
    property bool automaticallyImplyLeading: true
    property bool showSearch: false
    // The search field's hint; "搜索" when empty.
    property string searchHint
    // function(text), on every edit of the search field.
    property var searchChangedCallback: null
    // function(), after the clear button emptied the search field.
    property var searchClearCallback: null
    property string searchText

    readonly property real toolbarHeight: 56
    readonly property real titleSpacing: 16
    readonly property bool landscape: ThemeProvider.isLandscape
    readonly property color barColor: landscape ? ThemeExtensions.surfaceColor
                                                : isSet(backgroundColor) ? backgroundColor : ThemeExtensions.primaryColor
    readonly property color contentColor: landscape ? ThemeExtensions.textPrimary
                                                    : isSet(foregroundColor) ? foregroundColor : ThemeExtensions.surfaceColor
    readonly property real effectiveElevation: isSet(elevation) ? elevation : showShadow ? 4 : 0
    readonly property color shadowColor: showShadow ? "black" : "transparent"
    // The toolbar plus the tab strip's preferred height.
    readonly property real preferredHeight: toolbarHeight + (bottomLoader.item ? bottomLoader.item.implicitHeight : 0)
    readonly property bool showsBackButton: leading === null && automaticallyImplyLeading && NavigatorRoute.canPop

    // An arrow pointing left, on the 24-unit grid of AppIcon.
    readonly property string backArrow: "M20 12 L4 12 M10 6 L4 12 L10 18"

    function isSet(value) {
        return value !== null && value !== undefined;
    }

    implicitWidth: 360
    implicitHeight: preferredHeight
    width: parent ? parent.width : implicitWidth
    // The shadow falls on the page under the bar.
    z: 1

    Accessible.role: Accessible.ToolBar
    Accessible.name: title

    Rectangle {
        objectName: "appBarBackground"
        anchors.fill: parent
        color: bar.barColor
    }

    Rectangle {
        objectName: "appBarShadow"
        y: bar.height
        width: bar.width
        height: bar.effectiveElevation
        visible: bar.effectiveElevation > 0 && bar.shadowColor.a > 0
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(bar.shadowColor.r, bar.shadowColor.g, bar.shadowColor.b, 0.2)
            }
            GradientStop {
                position: 1
                color: "transparent"
            }
        }
    }

    Item {
        id: toolbar

        width: parent.width
        height: bar.toolbarHeight

        Item {
            id: leadingBox

            objectName: "appBarLeading"
            width: leadingLoader.item ? bar.toolbarHeight : 0
            height: parent.height

            Loader {
                id: leadingLoader

                anchors.centerIn: parent
                sourceComponent: bar.leading !== null ? bar.leading : bar.showsBackButton ? backButton : null
            }
        }

        Row {
            id: actionArea

            objectName: "appBarActions"
            anchors.right: parent.right
            height: parent.height
            visible: bar.actions.length > 0
            rightPadding: 8

            Repeater {
                model: bar.actions

                delegate: Item {
                    id: slot

                    required property AppBarAction modelData
                    readonly property AppBarAction action: modelData
                    readonly property color tint: bar.isSet(action.color) ? action.color : bar.contentColor
                    readonly property bool pressable: typeof action.pressedCallback === "function"
                    // Without a tooltip, a kit icon's name still says what the button is.
                    readonly property string spokenName: action.tooltip.length > 0 ? action.tooltip
                                                       : /^[A-Za-z]+$/.test(action.icon) ? action.icon : ""

                    function press() {
                        if (typeof action.pressedCallback === "function")
                            action.pressedCallback();
                    }

                    implicitWidth: view.item ? view.item.implicitWidth : 0
                    width: implicitWidth
                    height: actionArea.height

                    Loader {
                        id: view

                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: slot.action.type === AppBarAction.Text ? textAction
                                       : slot.action.type === AppBarAction.Custom ? customAction : iconAction
                    }

                    Component {
                        id: iconAction

                        Item {
                            implicitWidth: iconButton.implicitWidth
                            implicitHeight: iconButton.implicitHeight

                            IconButton {
                                id: iconButton

                                objectName: "appBarIconAction"
                                padding: 12
                                enabled: slot.pressable
                                icon.name: slot.action.icon
                                icon.color: slot.tint
                                tooltip: slot.action.tooltip
                                Accessible.name: slot.spokenName
                                Accessible.description: slot.action.showBadge ? slot.action.badgeText : ""
                                onClicked: slot.press()
                            }

                            Rectangle {
                                objectName: "appBarBadge"
                                visible: slot.action.showBadge
                                x: parent.width - 8 - width
                                y: 8
                                width: Math.max(16, badgeLabel.implicitWidth + 8)
                                height: Math.max(16, badgeLabel.implicitHeight + 4)
                                radius: 10
                                color: "#F44336"

                                Text {
                                    id: badgeLabel

                                    anchors.centerIn: parent
                                    text: slot.action.badgeText
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.pixelSize: 10
                                    font.bold: true
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                            }
                        }
                    }

                    Component {
                        id: textAction

                        AbstractButton {
                            id: textButton

                            objectName: "appBarTextAction"
                            text: slot.action.text
                            enabled: slot.pressable
                            opacity: enabled ? 1 : 0.5
                            focusPolicy: Qt.TabFocus
                            leftPadding: 8
                            rightPadding: 8
                            implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
                            implicitHeight: 40
                            onClicked: slot.press()
                            Accessible.role: Accessible.Button
                            Accessible.name: slot.action.tooltip.length > 0 ? slot.action.tooltip : textButton.text
                            Accessible.onPressAction: slot.press()

                            contentItem: Text {
                                text: textButton.text
                                textFormat: Text.PlainText
                                color: slot.tint
                                font.pixelSize: 16
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }

                    Component {
                        id: customAction

                        Loader {
                            objectName: "appBarCustomAction"
                            sourceComponent: slot.action.customWidget
                        }
                    }
                }
            }
        }

        Loader {
            id: middle

            readonly property real startInset: leadingBox.width + bar.titleSpacing
            readonly property real endInset: (actionArea.visible ? actionArea.width : 0) + bar.titleSpacing
            readonly property real room: Math.max(0, toolbar.width - startInset - endInset)

            objectName: "appBarMiddle"
            // Centred on the bar, pushed aside only as far as the leading view
            // and the actions need; the title and the search field keep within `room`.
            x: Math.max(startInset, Math.min((toolbar.width - width) / 2, toolbar.width - endInset - width))
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: bar.showSearch ? searchView : bar.titleWidget !== null ? bar.titleWidget : titleView
        }
    }

    Loader {
        id: bottomLoader

        objectName: "appBarBottom"
        y: bar.toolbarHeight
        width: bar.width
        height: item ? item.implicitHeight : 0
        sourceComponent: bar.bottomWidget
    }

    Component {
        id: backButton

        IconButton {
            objectName: "appBarBackButton"
            padding: 12
            icon.name: bar.backArrow
            icon.color: bar.contentColor
            tooltip: "返回"
            Accessible.name: "返回"
            onClicked: CustomNavigator.of().pop()
        }
    }

    Component {
        id: titleView

        Label {
            objectName: "appBarTitle"
            width: Math.min(implicitWidth, middle.room)
            // A text given no width is not elided but drawn whole, over the actions.
            visible: width > 0
            text: bar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            color: bar.contentColor
            font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
            font.weight: Font.Bold
        }
    }

    Component {
        id: searchView

        SearchFieldWidget {
            id: search

            objectName: "appBarSearchField"
            width: middle.room
            hintText: bar.searchHint.length > 0 ? bar.searchHint : "搜索"
            // Made for a coloured bar; on the wide layout's surface its white would not show.
            contentColor: bar.landscape ? bar.contentColor : "white"
            changedCallback: bar.searchChangedCallback
            clearCallback: bar.searchClearCallback
            Component.onCompleted: text = bar.searchText
            onTextChanged: {
                if (bar.searchText !== text)
                    bar.searchText = text;
            }

            Connections {
                target: bar

                function onSearchTextChanged() {
                    if (search.text !== bar.searchText)
                        search.text = bar.searchText;
                }
            }
        }
    }
}
