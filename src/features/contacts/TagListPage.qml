import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The tag overview: "未设置标签" first, then the catalogue's tags in order,
// each with the number of its contacts; "编辑" opens the tag management,
// a row the contacts of that tag.
Rectangle {
    id: page

    readonly property alias controller: controller

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "标签"

    LoginStatusCheck {
        objectName: "loginStatusCheck"
    }

    TagListController {
        id: controller

        objectName: "tagListController"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "标签"
            actions: [
                AppBarAction {
                    type: AppBarAction.Text
                    text: "编辑"
                    pressedCallback: () => controller.editTags()
                }
            ]
        }

        ListView {
            objectName: "tagList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: controller.model
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: "标签列表"

            delegate: Column {
                id: row

                required property string name
                required property int count
                required property int index

                width: ListView.view.width

                // A 1 px divider between rows.
                Rectangle {
                    objectName: "tagDivider"
                    visible: row.index > 0
                    width: parent.width
                    height: 1
                    color: ThemeExtensions.dividerColor
                }

                TagTile {
                    width: parent.width
                    name: row.name
                    count: row.count
                    tapCallback: () => controller.open(row.name)
                }
            }

            ScrollBar.vertical: ScrollBar {}
        }
    }
}
