import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant
import "cloud_file_icon_paths.js" as CloudFileIconPaths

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
    // Pulled this far past the top, a release reloads the folder's first page.
    readonly property real refreshPull: 64
    // A reload started by a pull is loading: its indicator turns at the top.
    property bool refreshing: false
    readonly property Flickable shownListing: isGridView ? gridLayout : listLayout

    // A release past the pull distance: the first page again, unless a page
    // is already on its way.
    function pullToRefresh() {
        const busy = listState.loading;
        listState.refreshFiles();
        view.refreshing = !busy && listState.loading;
    }

    // What the sheets open now show.
    property var sheetRows: []
    property var sheetDetails: ({})
    property var sheetFile: null

    function tap(index) {
        listState.handleFileTap(index);
    }

    // The entry's action sheet; not while a selection exists.
    function showActionSheet(objectId) {
        const rows = listState.actionRows(objectId);
        if (rows.length === 0)
            return;
        view.sheetRows = rows;
        BottomSheetUtils.showSimpleBottomSheet(view, actionSheet).then(action => {
            if (typeof action === "string")
                view.runAction(action, objectId);
        });
    }

    function runAction(action, objectId) {
        switch (action) {
        case "share":
            view.showShareSheet(listState.loadedFile(objectId));
            break;
        case "download":
            listState.download(objectId);
            break;
        case "openWith":
            listState.openWithOtherApp(objectId);
            break;
        case "rename":
            view.showRenameDialog(objectId);
            break;
        case "details":
            view.showDetails(objectId);
            break;
        case "delete":
            listState.remove(objectId);
            break;
        }
    }

    function showShareSheet(file) {
        if (file === undefined || file === null)
            return;
        view.sheetFile = file;
        BottomSheetUtils.showSimpleBottomSheet(view, shareSheet, "", true);
    }

    function showDetails(objectId) {
        view.sheetDetails = listState.fileDetails(objectId);
        BottomSheetUtils.showSimpleBottomSheet(view, detailsSheet);
    }

    function showRenameDialog(objectId) {
        const file = listState.loadedFile(objectId);
        if (file === undefined)
            return;
        DialogUtils.showDialog(view, nameDialog, true, {
            "title": "重命名",
            "hintText": "请输入新名称",
            "initialValue": file.name,
            "emptyMessage": "请输入名称",
            "listState": listState
        }).then(name => {
            if (typeof name === "string")
                listState.rename(objectId, name);
        });
    }

    function showCreateFolderDialog() {
        DialogUtils.showDialog(view, nameDialog, true, {
            "title": "新建文件夹",
            "hintText": "请输入文件夹名称",
            "initialValue": "",
            "emptyMessage": "请输入文件夹名称",
            "listState": listState
        }).then(name => {
            if (typeof name === "string")
                listState.createFolder(name);
        });
    }

    function showAddMenu() {
        BottomSheetUtils.showSimpleBottomSheet(view, addMenu).then(choice => {
            if (choice === "files")
                listState.uploadFiles();
            else if (choice === "folder")
                listState.uploadPickedFolder();
            else if (choice === "newFolder")
                view.showCreateFolderDialog();
        });
    }

    function confirmBatchDelete() {
        DialogUtils.showConfirm(view, "确认删除", "确定要删除选中的 " + listState.selectedIds.length + " 个文件吗？", {
            "cancelText": "取消",
            "confirmText": "删除",
            "confirmTextColor": "#F44336"
        }).then(confirmed => {
            if (confirmed === true)
                listState.batchDelete();
        });
    }

    function batchShare() {
        view.showShareSheet(listState.batchShareFile());
    }

    Accessible.role: Accessible.Pane
    Accessible.name: "文件列表"

    CloudFileListState {
        id: ownState
    }

    Connections {
        target: view.listState
        function onChanged() {
            if (!view.listState.loading)
                view.refreshing = false;
        }
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeExtensions.surfaceColor
    }

    // A row of a menu sheet: its icon and text; a tap closes the sheet with `choice`.
    component SheetMenuRow: ItemDelegate {
        id: menuRow

        property string iconName
        property color iconColor: ThemeExtensions.textTertiary
        property color labelColor: ThemeExtensions.textPrimary
        property string choice

        Layout.fillWidth: true
        padding: 16
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.MenuItem
        Accessible.name: text
        Accessible.onPressAction: menuRow.ModalRoute.close(menuRow.choice)
        Keys.onReturnPressed: menuRow.ModalRoute.close(menuRow.choice)
        onClicked: menuRow.ModalRoute.close(menuRow.choice)
        background: Rectangle {
            color: menuRow.down || menuRow.visualFocus ? ThemeExtensions.dividerColor : "transparent"
        }
        contentItem: RowLayout {
            spacing: 16

            CloudFileIcon {
                name: menuRow.iconName
                size: 24
                color: menuRow.iconColor
            }

            Label {
                Layout.fillWidth: true
                text: menuRow.text
                color: menuRow.labelColor
                font.pixelSize: ThemeExtensions.fontSizeMedium
            }
        }
    }

    Component {
        id: actionSheet

        ColumnLayout {
            objectName: "fileActionSheet"
            spacing: 0

            Repeater {
                model: view.sheetRows

                SheetMenuRow {
                    required property var modelData

                    text: modelData.text
                    iconName: modelData.icon
                    iconColor: modelData.red ? "#F44336" : ThemeExtensions.textPrimary
                    labelColor: modelData.red ? "#F44336" : ThemeExtensions.textPrimary
                    choice: modelData.action
                }
            }

            Item {
                Layout.preferredHeight: 16
            }
        }
    }

    Component {
        id: addMenu

        ColumnLayout {
            objectName: "addMenuSheet"
            spacing: 0

            SheetMenuRow {
                text: "上传文件"
                iconName: "file_open"
                choice: "files"
            }

            SheetMenuRow {
                text: "上传文件夹"
                iconName: "folder_open"
                choice: "folder"
            }

            SheetMenuRow {
                text: "新建文件夹"
                iconName: "create_new_folder"
                choice: "newFolder"
            }

            Item {
                Layout.preferredHeight: 16
            }
        }
    }

    Component {
        id: detailsSheet

        ColumnLayout {
            id: details

            objectName: "fileDetailsSheet"
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 16

                CloudFileIcon {
                    name: view.sheetDetails.iconName || ""
                    size: 48
                    color: view.sheetDetails.iconColor || ThemeExtensions.textTertiary
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    Label {
                        objectName: "detailsName"
                        Layout.fillWidth: true
                        text: view.sheetDetails.name || ""
                        textFormat: Text.PlainText
                        color: ThemeExtensions.textPrimary
                        font.pixelSize: 18
                        font.weight: Font.Bold
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                    }

                    Label {
                        objectName: "detailsType"
                        text: view.sheetDetails.typeName || ""
                        color: ThemeExtensions.textTertiary
                        font.pixelSize: 14
                    }
                }
            }

            Item {
                Layout.preferredHeight: 8
            }

            Repeater {
                model: view.sheetDetails.rows || []

                RowLayout {
                    required property var modelData

                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4

                    Label {
                        text: modelData[0]
                        color: ThemeExtensions.textSecondary
                        font.pixelSize: ThemeExtensions.fontSizeMedium
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    Label {
                        text: modelData[1]
                        textFormat: Text.PlainText
                        color: ThemeExtensions.textPrimary
                        font.pixelSize: ThemeExtensions.fontSizeMedium
                    }
                }
            }

            DialogTextButton {
                objectName: "detailsClose"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                text: "关闭"
                onClicked: details.ModalRoute.close()
            }
        }
    }

    Component {
        id: shareSheet

        ShareBottomSheet {
            file: view.sheetFile
        }
    }

    Component {
        id: nameDialog

        CloudFileNameDialog {}
    }

    Component.onCompleted: {
        listState.context = view;
        if (transferProvider !== null)
            listState.transferProvider = transferProvider;
        if (config !== null)
            listState.setRoot(config.rootFolderId, config.rootTitle);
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

        // The selection's bar over the entries: the count, then delete, share and download.
        Rectangle {
            objectName: "actionBar"
            Layout.fillWidth: true
            visible: view.selecting
            implicitHeight: barRow.implicitHeight + 16
            color: ThemeExtensions.surfaceColor
            Accessible.role: Accessible.ToolBar
            Accessible.name: "已选择 " + listState.selectedIds.length + " 个文件"

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: ThemeExtensions.dividerColor
            }

            RowLayout {
                id: barRow

                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 8

                Label {
                    objectName: "selectionCount"
                    Layout.fillWidth: true
                    text: "已选择 " + listState.selectedIds.length + " 个文件"
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: ThemeExtensions.fontSizeMedium
                }

                IconButton {
                    objectName: "batchDeleteButton"
                    tooltip: "删除"
                    icon.name: CloudFileIconPaths.drivePaths["delete"]
                    icon.color: ThemeExtensions.textSecondary
                    onClicked: view.confirmBatchDelete()
                }

                IconButton {
                    objectName: "batchShareButton"
                    tooltip: "分享"
                    icon.name: CloudFileIconPaths.drivePaths["share"]
                    icon.color: ThemeExtensions.textSecondary
                    onClicked: view.batchShare()
                }

                IconButton {
                    objectName: "batchDownloadButton"
                    tooltip: "下载"
                    icon.name: CloudFileIconPaths.drivePaths["download"]
                    icon.color: ThemeExtensions.textSecondary
                    onClicked: listState.batchDownload()
                }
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
                onDragEnded: if (verticalOvershoot < -view.refreshPull)
                    view.pullToRefresh()
                footer: ListingFooter {}
                delegate: CloudFileRow {
                    selecting: view.selecting
                    onTapped: index => view.tap(index)
                    onSelectToggled: objectId => listState.toggleSelectFile(objectId)
                    onMenuRequested: objectId => view.showActionSheet(objectId)
                }
            }

            // The grid: a list of rows of tiles, so that scrolling reuses
            // whole rows and the tiles in them.
            CloudFileGridRows {
                id: gridRows

                source: view.isGridView ? listState.model : null
                columns: gridLayout.columns
            }

            ListView {
                id: gridLayout

                readonly property real tileWidth: listState.gridCellWidth(width)
                readonly property int columns: listState.gridColumns(width)

                objectName: "fileGrid"
                anchors.fill: parent
                visible: view.isGridView && !listState.showsEmptyState
                clip: true
                topMargin: 8
                model: view.isGridView ? gridRows : null
                boundsBehavior: Flickable.DragOverBounds
                reuseItems: true
                Accessible.role: Accessible.List
                Accessible.name: "文件"
                onContentYChanged: if (visible)
                    listState.onScroll(contentY - originY, contentHeight - height)
                onDragEnded: if (verticalOvershoot < -view.refreshPull)
                    view.pullToRefresh()
                footer: ListingFooter {}
                delegate: Item {
                    id: tileRow

                    required property var entries

                    width: gridLayout.width
                    height: gridLayout.tileWidth + 40 + 8

                    // One tile a column; the last row leaves the columns past its entries empty.
                    Repeater {
                        model: gridLayout.columns

                        CloudFileTile {
                            required property int index

                            entry: tileRow.entries[index]
                            visible: entry !== undefined
                            x: 8 + index * (gridLayout.tileWidth + 8)
                            width: gridLayout.tileWidth
                            height: gridLayout.tileWidth + 40
                            onTapped: entryIndex => view.tap(entryIndex)
                            onSelectToggled: objectId => listState.toggleSelectFile(objectId)
                            onMenuRequested: objectId => view.showActionSheet(objectId)
                        }
                    }
                }
            }

            // The pull's indicator: a disc that follows the pull down from the
            // top with an arc that closes as the pull nears the distance that
            // reloads, then turns below the top while that reload loads.
            Item {
                anchors.fill: parent
                clip: true
                visible: refreshIndicator.shown

                Item {
                    id: refreshIndicator

                    readonly property real pulled: Math.max(0, -view.shownListing.verticalOvershoot)
                    readonly property real progress: Math.min(1, pulled / view.refreshPull)
                    readonly property bool spinning: view.refreshing
                    readonly property bool shown: view.shownListing.visible && (spinning || pulled > 0)

                    objectName: "refreshIndicator"
                    width: 40
                    height: 40
                    x: (parent.width - width) / 2
                    y: spinning ? 16 : Math.min(pulled, view.refreshPull * 1.5) - height - 8
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: spinning ? "正在刷新" : "下拉刷新"

                    Rectangle {
                        y: 1
                        width: parent.width
                        height: parent.height
                        radius: width / 2
                        color: Qt.rgba(0, 0, 0, 0.12)
                    }

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: ThemeExtensions.surfaceColor
                        border.color: ThemeExtensions.dividerColor
                    }

                    Canvas {
                        readonly property real progress: refreshIndicator.progress

                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        visible: !refreshIndicator.spinning
                        opacity: progress < 1 ? 0.5 : 1
                        rotation: progress * 270
                        onProgressChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d");
                            ctx.reset();
                            ctx.strokeStyle = ThemeExtensions.primaryColor;
                            ctx.lineWidth = 2.5;
                            ctx.lineCap = "round";
                            ctx.beginPath();
                            ctx.arc(width / 2, height / 2, (width - 2.5) / 2, -Math.PI / 2,
                                    -Math.PI / 2 + Math.max(0.05, progress) * Math.PI * 1.6);
                            ctx.stroke();
                        }
                    }

                    ProgressRing {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        visible: refreshIndicator.spinning
                        strokeWidth: 2.5
                        color: ThemeExtensions.primaryColor
                    }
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

    // The add button: its menu of uploads and a new folder.
    RoundButton {
        objectName: "addButton"
        onClicked: view.showAddMenu()
        Accessible.onPressAction: view.showAddMenu()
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
