import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Editing the tag catalogue: "添加" at the top; per row delete, rename and a
// drag handle (dragged with the pointer, or moved with the arrow keys once
// it has the focus); "保存" sends the list. Back leaves the edits unsaved.
Rectangle {
    id: page

    readonly property alias controller: controller
    // Pencil and two bars on the icon grid.
    readonly property string editPath: "M4 20 H8 L19 9 L15 5 L4 16 Z M13 7 L17 11"
    readonly property string dragHandlePath: "M4 9 H20 M4 15 H20"
    readonly property real rowHeight: 56

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "标签管理"

    TagManagementController {
        id: controller

        objectName: "tagManagementController"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "标签管理"
            actions: [
                AppBarAction {
                    type: AppBarAction.Text
                    text: "添加"
                    pressedCallback: () => controller.addNewTag()
                }
            ]
        }

        ListView {
            id: list

            objectName: "tagManagementList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: controller.model
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: "标签列表"

            delegate: Item {
                id: row

                required property string name
                required property int index
                // How far the pointer has dragged the row.
                property real dragOffset: 0

                function moveUp() {
                    if (index > 0)
                        controller.moveTag(index, index - 1);
                }

                function moveDown() {
                    if (index < ListView.view.count - 1)
                        controller.moveTag(index, index + 2);
                }

                objectName: "tagRow_" + name
                width: ListView.view.width
                height: page.rowHeight
                // The row being dragged stays above its neighbours.
                z: handleDrag.active ? 2 : 1

                Rectangle {
                    id: content

                    width: parent.width
                    height: parent.height
                    y: row.dragOffset
                    color: ThemeExtensions.surfaceColor
                    opacity: handleDrag.active ? 0.9 : 1

                    Rectangle {
                        objectName: "tagRowDivider"
                        visible: row.index < row.ListView.view.count - 1 && !handleDrag.active
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: ThemeExtensions.dividerColor
                    }

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 8
                        spacing: 4

                        Label {
                            objectName: "tagRowName"
                            Layout.fillWidth: true
                            text: row.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: ThemeExtensions.textPrimary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
                            font.weight: Font.Normal
                        }

                        IconButton {
                            objectName: "deleteTagButton"
                            padding: 8
                            icon.name: "delete"
                            icon.width: 20
                            icon.height: 20
                            tooltip: "删除标签"
                            Accessible.name: "删除标签 " + row.name
                            onClicked: controller.deleteTag(row.index)
                        }

                        IconButton {
                            objectName: "editTagButton"
                            padding: 8
                            icon.name: page.editPath
                            icon.width: 20
                            icon.height: 20
                            tooltip: "编辑标签"
                            Accessible.name: "编辑标签 " + row.name
                            onClicked: controller.editTag(row.index)
                        }

                        // Dragged with the pointer; with the focus, Up and Down move the row.
                        Item {
                            id: handle

                            objectName: "dragHandle"
                            implicitWidth: 20 + 16
                            implicitHeight: 20 + 16
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: "拖动排序 " + row.name
                            Accessible.description: "上下方向键移动"
                            Accessible.onDecreaseAction: row.moveUp()
                            Accessible.onIncreaseAction: row.moveDown()
                            Keys.onUpPressed: row.moveUp()
                            Keys.onDownPressed: row.moveDown()

                            Rectangle {
                                anchors.fill: parent
                                visible: handle.activeFocus
                                radius: 4
                                color: "transparent"
                                border.width: 2
                                border.color: ThemeExtensions.primaryColor
                            }

                            AppIcon {
                                anchors.centerIn: parent
                                icon: page.dragHandlePath
                                size: 20
                                color: ThemeExtensions.textTertiary
                                Accessible.ignored: true
                            }

                            DragHandler {
                                id: handleDrag

                                target: null
                                xAxis.enabled: false
                                onTranslationChanged: {
                                    if (active)
                                        row.dragOffset = translation.y;
                                }
                                onActiveChanged: {
                                    if (active)
                                        return;
                                    const offset = row.dragOffset;
                                    row.dragOffset = 0;
                                    controller.dropTag(row.index, row.y + row.height / 2 + offset, row.height);
                                }
                            }
                        }
                    }
                }
            }

            ScrollBar.vertical: ScrollBar {}
        }

        BottomActionButton {
            objectName: "saveBar"
            Layout.fillWidth: true
            text: controller.saving ? "保存中..." : "保存"
            pressedCallback: controller.saving ? null : () => controller.save()
        }
    }
}
