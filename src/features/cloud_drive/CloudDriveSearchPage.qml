import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import Brevant

// The drive's search over the whole window: the query field with back and
// clear, then the hint while the query is empty, else the spinner, the
// no-results state or the entries found. A picked entry closes it with its
// objectId, the back button with "".
Rectangle {
    id: page

    readonly property alias searchDelegate: searchState

    color: ThemeExtensions.surfaceColor
    Accessible.role: Accessible.Pane
    Accessible.name: "搜索文件"

    CloudDriveSearchDelegate {
        id: searchState

        objectName: "cloudDriveSearch"
        context: page
    }

    Component.onCompleted: queryField.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: ThemeExtensions.surfaceColor
            Accessible.role: Accessible.ToolBar
            Accessible.name: "搜索文件"

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                spacing: 4

                IconButton {
                    objectName: "searchBackButton"
                    padding: 12
                    icon.name: CloudFileIconPaths.drivePaths["arrow_back"]
                    icon.color: ThemeExtensions.textPrimary
                    tooltip: "返回"
                    onClicked: searchState.close("")
                }

                TextField {
                    id: queryField

                    objectName: "searchField"
                    Layout.fillWidth: true
                    placeholderText: "搜索文件"
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: ThemeExtensions.fontSizeMedium
                    background: null
                    Accessible.name: "搜索文件"
                    onTextChanged: {
                        searchState.query = text;
                        searchState.searchIfChanged();
                    }
                    onAccepted: searchState.searchIfChanged()
                }

                IconButton {
                    objectName: "searchClearButton"
                    padding: 12
                    icon.name: CloudFileIconPaths.drivePaths["clear"]
                    icon.color: ThemeExtensions.textPrimary
                    tooltip: "清除"
                    onClicked: queryField.text = ""
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: ThemeExtensions.dividerColor
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            SearchState {
                objectName: "searchHint"
                visible: searchState.query.length === 0
                iconName: "search"
                title: "搜索文件"
                hint: "输入关键词查找网盘文件"
            }

            BusyIndicator {
                objectName: "searchSpinner"
                anchors.centerIn: parent
                visible: searchState.query.length > 0 && searchState.isSearching
                running: visible
                Accessible.name: "正在搜索"
            }

            SearchState {
                objectName: "searchNoResults"
                visible: searchState.query.length > 0 && !searchState.isSearching && searchState.results.count === 0
                iconName: "search_off"
                title: "未找到相关文件"
                hint: "试试其他关键词"
            }

            ListView {
                id: resultList

                objectName: "searchResults"
                anchors.fill: parent
                visible: searchState.query.length > 0 && !searchState.isSearching && searchState.results.count > 0
                clip: true
                model: searchState.results
                reuseItems: true
                Accessible.role: Accessible.List
                Accessible.name: "搜索结果"
                delegate: ItemDelegate {
                    id: row

                    required property string objectId
                    required property string name
                    required property string iconName
                    required property color iconColor
                    required property string typeName

                    width: resultList.width
                    padding: 12
                    Accessible.role: Accessible.ListItem
                    Accessible.name: name + "，" + typeName
                    Accessible.onPressAction: searchState.close(row.objectId)
                    onClicked: searchState.close(row.objectId)
                    // Plain positions, no layouts: rows are reused as the list scrolls.
                    contentItem: Item {
                        implicitWidth: texts.x + Math.max(resultName.implicitWidth, resultType.implicitWidth)
                        implicitHeight: Math.max(resultIcon.height, texts.height)

                        CloudFileIcon {
                            id: resultIcon

                            anchors.verticalCenter: parent.verticalCenter
                            name: row.iconName
                            color: row.iconColor
                            size: 36
                        }

                        Column {
                            id: texts

                            x: resultIcon.width + 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - x
                            spacing: 2

                            Label {
                                id: resultName

                                objectName: "resultName"
                                width: parent.width
                                text: row.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: ThemeExtensions.textPrimary
                                font.pixelSize: ThemeExtensions.fontSizeLarge
                            }

                            Label {
                                id: resultType

                                objectName: "resultType"
                                text: row.typeName
                                color: ThemeExtensions.textTertiary
                                font.pixelSize: ThemeExtensions.fontSizeSmall
                            }
                        }
                    }
                }
            }
        }
    }

    // The hint and the no-results state: an icon over a title and a hint, centred.
    component SearchState: Column {
        property string iconName
        property string title
        property string hint

        anchors.centerIn: parent
        spacing: 12

        CloudFileIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: parent.iconName
            color: ThemeExtensions.textTertiary
            size: 64
        }

        Label {
            objectName: "stateTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.title
            color: ThemeExtensions.textSecondary
            font.pixelSize: ThemeExtensions.fontSizeLarge
        }

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.hint
            color: ThemeExtensions.textTertiary
            font.pixelSize: ThemeExtensions.fontSizeMedium
        }
    }
}
