import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One folder of the cloud drive at a time: the path bar, the filter chips,
// and the entries as a list or a grid, paged in as the listing scrolls, with
// pull to refresh and the floating add button. Local files and folders
// dropped on the listing are queued for upload into the open folder.
Item {
    id: view

    property CloudFileListConfig config: null
    property TransferProvider transferProvider: null
    // The room the home page's bottom bar claims: the add button floats 16
    // above it and the listing ends with that gap.
    property real bottomInset: 0
    readonly property bool isGridView: config !== null && config.isGridView
    // The list's state; one of its own over the process's REST client unless
    // the creator hands one in.
    property CloudFileListState listState: ownState
    readonly property bool selecting: listState.selectedIds.length > 0

    function tap(index) {
        listState.handleFileTap(index);
    }

    Accessible.role: Accessible.Pane
    Accessible.name: "文件列表"

    CloudFileListState {
        id: ownState
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeExtensions.surfaceColor
    }

    Component.onCompleted: {
        listState.context = view;
        if (transferProvider !== null)
            listState.transferProvider = transferProvider;
        listState.start();
    }

    // A chip of the filter row: shows `selected`, and reports the flip it asks for.
    component FilterChip: AbstractButton {
        id: chip

        property bool selected: false
        property color selectedColor: ThemeExtensions.primaryColor
        signal flipped(bool on)

        function activate() {
            chip.flipped(!chip.selected);
        }

        // Checkable so that assistive technology reads a check box with its
        // state; the state itself is the list's, so each flip asks for it
        // and the binding is put back.
        checkable: true
        checked: selected
        implicitHeight: 32
        leftPadding: 12
        rightPadding: 12
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        Accessible.onPressAction: activate()
        Accessible.onToggleAction: activate()
        onClicked: {
            checked = Qt.binding(() => chip.selected);
            activate();
        }

        background: Rectangle {
            radius: 16
            color: chip.selected ? chip.selectedColor : ThemeExtensions.surfaceColor
            border.color: chip.visualFocus ? ThemeExtensions.primaryColor : ThemeExtensions.dividerColor
        }
        contentItem: RowLayout {
            spacing: 4

            CloudFileIcon {
                visible: chip.selected
                name: "check"
                size: 14
                color: "white"
            }

            Label {
                text: chip.text
                color: chip.selected ? "white" : ThemeExtensions.textPrimary
                font.pixelSize: ThemeExtensions.fontSizeRegular
            }
        }
    }

    // The footer of both layouts: the spinner while a page loads, the end
    // marker under a complete listing, then the bottom gap.
    component ListingFooter: Column {
        width: parent ? parent.width : 0

        Item {
            width: parent.width
            height: listState.loading ? 64 : 0
            visible: listState.loading

            BusyIndicator {
                anchors.centerIn: parent
                running: listState.loading
                Accessible.name: "正在加载"
            }
        }

        Label {
            objectName: "endMarker"
            width: parent.width
            visible: listState.showsEndMarker
            padding: 16
            horizontalAlignment: Text.AlignHCenter
            text: "— 已加载全部 —"
            color: ThemeExtensions.textTertiary
            font.pixelSize: ThemeExtensions.fontSizeSmall
        }

        Item {
            width: parent.width
            height: view.bottomInset
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.preferredHeight: 8
        }

        // The path bar: the way back up, the folders above, the open folder.
        Rectangle {
            objectName: "pathBar"
            Layout.fillWidth: true
            visible: listState.showsPathBar
            implicitHeight: visible ? pathRow.implicitHeight + 16 : 0
            color: ThemeExtensions.surfaceColor

            RowLayout {
                id: pathRow

                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 8

                ToolButton {
                    objectName: "pathBack"
                    visible: listState.pathStack.length > 0
                    Accessible.name: "返回上一级"
                    Accessible.onPressAction: listState.navigateBack()
                    onClicked: listState.navigateBack()
                    contentItem: CloudFileIcon {
                        name: "arrow_back"
                        size: 20
                        color: ThemeExtensions.textPrimary
                    }
                }

                Flickable {
                    Layout.fillWidth: true
                    Layout.preferredHeight: crumbs.implicitHeight
                    contentWidth: crumbs.implicitWidth
                    flickableDirection: Flickable.HorizontalFlick
                    clip: true

                    Row {
                        id: crumbs

                        spacing: 0

                        Repeater {
                            model: listState.pathStack

                            Row {
                                required property var modelData
                                required property int index

                                AbstractButton {
                                    id: crumb

                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.folderName
                                    focusPolicy: Qt.StrongFocus
                                    Accessible.role: Accessible.Link
                                    Accessible.name: text
                                    Accessible.onPressAction: listState.navigateToPathIndex(index)
                                    onClicked: listState.navigateToPathIndex(index)
                                    contentItem: Label {
                                        text: crumb.text
                                        textFormat: Text.PlainText
                                        color: ThemeExtensions.primaryColor
                                        font.pixelSize: ThemeExtensions.fontSizeMedium
                                        font.underline: crumb.visualFocus
                                    }
                                }

                                CloudFileIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "chevron_right"
                                    size: 16
                                    color: ThemeExtensions.textTertiary
                                }
                            }
                        }

                        Label {
                            objectName: "currentFolder"
                            visible: listState.currentFolderId !== ""
                            text: listState.currentFolderName
                            textFormat: Text.PlainText
                            color: ThemeExtensions.textPrimary
                            font.pixelSize: ThemeExtensions.fontSizeMedium
                            font.weight: Font.Medium
                        }
                    }
                }
            }
        }

        // The filter chips: 收藏, the six type filters, 文件夹.
        Flow {
            objectName: "filterChips"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            spacing: 8

            FilterChip {
                text: "收藏"
                selected: listState.starredOnly
                selectedColor: "#FFC107"
                onFlipped: on => listState.setStarredOnly(on)
            }

            Repeater {
                model: listState.filterLabels

                FilterChip {
                    required property string modelData
                    required property int index

                    text: modelData
                    selected: listState.typeFilter === index && !listState.foldersOnly
                    onFlipped: on => listState.setTypeChip(index, on)
                }
            }

            FilterChip {
                text: "文件夹"
                selected: listState.foldersOnly
                onFlipped: on => listState.setFoldersOnly(on)
            }
        }

        // The listing area.
        Item {
            id: listing

            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "emptyState"
                anchors.centerIn: parent
                width: Math.min(parent.width - 64, implicitWidth)
                visible: listState.showsEmptyState
                spacing: 8

                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: listState.emptyTitle
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: ThemeExtensions.fontSizeLarge
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                }

                Label {
                    Layout.alignment: Qt.AlignHCenter
                    visible: text !== ""
                    text: listState.emptySubtitle
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: ThemeExtensions.fontSizeMedium
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            ListView {
                id: listLayout

                objectName: "fileList"
                anchors.fill: parent
                visible: !view.isGridView && !listState.showsEmptyState
                clip: true
                // Only the layout shown holds delegates.
                model: view.isGridView ? null : listState.model
                boundsBehavior: Flickable.DragOverBounds
                reuseItems: true
                Accessible.role: Accessible.List
                Accessible.name: "文件"
                onContentYChanged: if (visible)
                    listState.onScroll(contentY - originY, contentHeight - height)
                onDragEnded: if (contentY - originY < -64)
                    listState.refreshFiles()
                footer: ListingFooter {}
                delegate: CloudFileRow {
                    selecting: view.selecting
                    onTapped: index => view.tap(index)
                    onSelectToggled: objectId => listState.toggleSelectFile(objectId)
                }
            }

            GridView {
                id: gridLayout

                readonly property real tileWidth: listState.gridCellWidth(width)

                objectName: "fileGrid"
                anchors.fill: parent
                visible: view.isGridView && !listState.showsEmptyState
                clip: true
                leftMargin: 8
                topMargin: 8
                model: view.isGridView ? listState.model : null
                cellWidth: tileWidth + 8
                cellHeight: tileWidth + 40 + 8
                boundsBehavior: Flickable.DragOverBounds
                reuseItems: true
                Accessible.role: Accessible.List
                Accessible.name: "文件"
                onContentYChanged: if (visible)
                    listState.onScroll(contentY - originY, contentHeight - height)
                onDragEnded: if (contentY - originY < -64)
                    listState.refreshFiles()
                footer: ListingFooter {
                    width: gridLayout.width - 8
                }
                delegate: CloudFileTile {
                    width: gridLayout.tileWidth
                    height: gridLayout.tileWidth + 40
                    onTapped: index => view.tap(index)
                    onSelectToggled: objectId => listState.toggleSelectFile(objectId)
                }
            }

            DropArea {
                objectName: "dropArea"
                anchors.fill: parent
                onDropped: drop => {
                    if (!drop.hasUrls)
                        return;
                    drop.acceptProposedAction();
                    DroppedFilePaths.read(drop.urls, paths => listState.uploadDroppedPaths(paths));
                }
            }
        }
    }

    // The add button; its menu comes with the file operations.
    RoundButton {
        objectName: "addButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: view.bottomInset + 16
        width: 56
        height: 56
        Accessible.name: "添加"
        background: Rectangle {
            radius: 28
            color: ThemeExtensions.primaryColor
        }
        contentItem: CloudFileIcon {
            name: "add"
            size: 24
            color: "white"
        }
    }
}
