import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Brevant

// The media gallery: a black pager over chat messages or cloud files, one
// item per page, the controls bar on top, keyboard control and
// slide-down-to-dismiss. The source, the lists and the first index are read
// once, when the page starts. Closing is the host's: it connects
// `closeRequested` and takes the page down.
FocusScope {
    id: page

    // "cloud" for cloud files; anything else ("message") means chat messages.
    property string source: "message"
    // MessageModel values.
    property var messages: []
    // CloudFileModel values.
    property var cloudFiles: []
    property int initialIndex: 0
    // The signed-in user; empty when nobody is.
    property string currentUserId
    // Megabytes; null when the host has none.
    property var cacheThreshold: null
    // The page is the main window's floating layer.
    property bool floatingMode: false
    property bool showCloseButton: false

    // The user closed the gallery (the close button, a key, a long slide).
    signal closeRequested

    readonly property alias controller: gallery
    readonly property bool tooSmall: gallery.isTooSmallForControls(width, height)
    readonly property bool medium: gallery.isMediumStage
    readonly property bool hideControls: tooSmall && !medium
    // The floating layer shrunk to its bubble: no pager, no video, no keys.
    readonly property bool bubble: floatingMode && gallery.stage === MediaPreviewController.Bubble
    // Line icons of the stage buttons and the bubble, on the kit's 24-unit grid.
    readonly property var stageIcons: ({
            "fullscreen": "M4 9 L4 4 L9 4 M15 4 L20 4 L20 9 M20 15 L20 20 L15 20 M9 20 L4 20 L4 15",
            "minimize": "M3 5 L21 5 L21 19 L3 19 Z M12 12 L18 12 L18 16 L12 16 Z",
            "collapse": "M19 5 L13 11 M13 6 L13 11 L18 11 M5 19 L11 13 M6 13 L11 13 L11 18",
            "image": "M4 5 L20 5 L20 19 L4 19 Z M4 16 L9 11 L13 15 L16 12 L20 16 M16 9 A1 1 0 1 1 14 9 A1 1 0 1 1 16 9",
            "playCircle": "M22 12 A10 10 0 1 1 2 12 A10 10 0 1 1 22 12 M10 8 L16 12 L10 16 Z",
            "headphones": "M4 17 L4 12 A8 8 0 0 1 20 12 L20 17 M4 14 L7 14 L7 20 L4 20 Z M20 14 L17 14 L17 20 L20 20 Z",
            "description": "M6 3 L14 3 L19 8 L19 21 L6 21 Z M14 3 L14 8 L19 8 M9 13 L16 13 M9 17 L16 17"
        })

    anchors.fill: parent
    // The bubble holds no focus scope: the main window keeps its keys.
    focus: !bubble
    Accessible.role: Accessible.Pane
    Accessible.name: "媒体预览"

    // Key-down only: repeats and key-up are left to others.
    Keys.onPressed: event => {
        event.accepted = gallery.handleKeyPress(event.key, event.isAutoRepeat);
    }

    onWidthChanged: gallery.setScreen(width, height)
    onHeightChanged: gallery.setScreen(width, height)
    onBubbleChanged: {
        // Positions seen while the pager comes back come from its rebuild.
        pager.placedWidth = 0;
        if (!bubble)
            page.forceActiveFocus();
    }

    Component.onCompleted: {
        gallery.setScreen(width, height);
        gallery.start();
        pager.syncToCurrent();
        page.forceActiveFocus();
    }
    Component.onDestruction: gallery.dispose()

    MediaPreviewController {
        id: gallery

        objectName: "mediaPreviewController"
        source: page.source
        messages: page.messages
        cloudFiles: page.cloudFiles
        initialIndex: page.initialIndex
        currentUserId: page.currentUserId
        cacheThreshold: page.cacheThreshold
        floatingMode: page.floatingMode
        showCloseButton: page.showCloseButton

        onCloseRequested: page.closeRequested()
        onPageAnimationRequested: index => pager.animateTo(index)
        onSpringBackRequested: springBack.restart()
        onFocusRequested: page.forceActiveFocus()
        // The pager is laid out at the new stage's size first.
        onPagerSyncRequested: Qt.callLater(() => {
                pager.placedWidth = 0;
                pager.syncToCurrent();
            })
    }

    // Drags that slide the page: the page follows the pointer's vertical
    // movement since the press; the end decides.
    component SlideDragHandler: DragHandler {
        id: slideDrag

        property real followed: 0

        target: null
        xAxis.enabled: false
        onActiveChanged: {
            if (active) {
                springBack.stop();
                followed = 0;
            } else {
                gallery.endSlide();
            }
        }
        onCentroidChanged: {
            if (!active)
                return;
            const moved = centroid.scenePosition.y - centroid.scenePressPosition.y;
            gallery.slideBy(moved - followed);
            followed = moved;
        }
    }

    // Pages without the picture's own gestures slide the page through this.
    component SlidePageDismissGesture: Item {
        id: gesture

        property bool gestureEnabled: true
        default property alias content: holder.data

        Item {
            id: holder

            anchors.fill: parent
        }

        SlideDragHandler {
            enabled: gesture.gestureEnabled
        }
    }

    // The current item while it loads: its thumbnail small, or a spinner. The
    // thumbnail is decoded for the page's box, as the image page asks for it
    // next: that page finds it in memory and shows it at once, without a
    // second fetch and decode.
    component LoadingPlaceholder: Item {
        id: placeholder

        property string thumbnail
        readonly property real devicePixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1

        Accessible.role: Accessible.Animation
        Accessible.name: "正在加载"

        // Made once the page has its size, so that the first request is for that box.
        Loader {
            anchors.centerIn: parent
            active: placeholder.thumbnail !== "" && placeholder.width > 0 && placeholder.height > 0
            sourceComponent: CachedImage {
                objectName: "loadingThumbnail"
                width: 36
                height: 36
                source: ImageSources.resolve(placeholder.thumbnail)
                sourceSize: Qt.size(Math.ceil(placeholder.width * placeholder.devicePixelRatio),
                                    Math.ceil(placeholder.height * placeholder.devicePixelRatio))
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
            }
        }

        ProgressRing {
            objectName: "loadingSpinner"
            anchors.centerIn: parent
            width: 36
            height: 36
            visible: placeholder.thumbnail === ""
            color: "#FFFFFF"
        }
    }

    component CentredNote: Label {
        color: "#FFFFFF"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component ActionButton: IconButton {
        padding: page.medium ? 6 : 8
        icon.color: "#FFFFFF"
        icon.width: page.medium ? 18 : 24
        icon.height: page.medium ? 18 : 24

        background: Rectangle {
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.7)
        }
    }

    NumberAnimation {
        id: springBack

        target: gallery
        property: "slideOffset"
        to: 0
        duration: gallery.slideSpringBackDuration
        easing.type: Easing.OutCubic
    }

    // The medium window's shadow.
    Item {
        x: slidePage.x
        y: slidePage.y
        width: slidePage.width
        height: slidePage.height
        visible: page.medium

        // Shader effects: made only for the stage that shows them, their
        // types compiled only then (MediaPreviewStageGlow.qml says why).
        Loader {
            anchors.fill: parent
            active: page.medium
            source: "MediaPreviewStageGlow.qml"
            onLoaded: {
                item.glowRadius = 16;
                item.spread = 2 / 16;
                item.color = Qt.rgba(0, 0, 0, 0.45);
            }
        }
    }

    // The slide-to-dismiss container: black however far the page has slid.
    // In the medium window it is that window, rounded, dragged anywhere on it.
    Rectangle {
        id: slidePage

        readonly property rect frame: page.medium ? gallery.mediumRect : Qt.rect(0, 0, page.width, page.height)

        objectName: "mediaPreviewSlidePage"
        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height
        visible: !page.bubble
        color: "#000000"
        radius: page.medium ? 12 : 0
        // The mask's type is compiled when the medium window first shows.
        property Component roundedMask: null
        readonly property bool medium: page.medium
        onMediumChanged: {
            if (medium && !roundedMask)
                roundedMask = Qt.createComponent("MediaPreviewRoundedMask.qml");
        }
        Component.onCompleted: {
            if (medium && !roundedMask)
                roundedMask = Qt.createComponent("MediaPreviewRoundedMask.qml");
        }
        layer.enabled: page.medium && roundedMask !== null
        layer.effect: roundedMask

        DragHandler {
            objectName: "mediumWindowDrag"
            target: null
            enabled: page.medium
            property point followed

            onActiveChanged: followed = Qt.point(0, 0)
            onTranslationChanged: {
                if (!active)
                    return;
                gallery.dragMediumBy(translation.x - followed.x, translation.y - followed.y);
                followed = Qt.point(translation.x, translation.y);
            }
        }

        // A picture at zoom 1 leaves its drags to the pages around it.
        SlideDragHandler {
            enabled: gallery.count > 0 && gallery.currentType === "image" && !page.medium
        }

        Item {
            id: slideContent

            objectName: "mediaPreviewSlideContent"
            width: parent.width
            height: parent.height
            y: gallery.slideOffset

            ListView {
                id: pager

                // The page width the view was last placed for; positions
                // seen while it differs come from a resize, not from paging.
                property real placedWidth: 0

                // Puts the current item back in view, at the view's width now;
                // nothing to do (and a page move under way goes on) when the
                // view was placed at this width already.
                function syncToCurrent() {
                    if (width <= 0 || count === 0 || width === placedWidth)
                        return;
                    pageAnimation.stop();
                    // The pages take the new width first, or the view would
                    // stand where the current page was at the old one.
                    forceLayout();
                    positionViewAtIndex(gallery.currentIndex, ListView.Beginning);
                    placedWidth = width;
                }

                function animateTo(index) {
                    pageAnimation.stop();
                    pageAnimation.from = contentX;
                    pageAnimation.to = originX + index * width;
                    pageAnimation.start();
                }

                function reportPage() {
                    if (width <= 0 || width !== placedWidth || count === 0)
                        return;
                    const shown = Math.max(0, Math.min(count - 1, Math.round((contentX - originX) / width)));
                    if (shown !== gallery.currentIndex)
                        gallery.onPageChanged(shown);
                }

                objectName: "mediaPager"
                anchors.fill: parent
                visible: gallery.count > 0
                orientation: ListView.Horizontal
                snapMode: ListView.SnapOneItem
                boundsBehavior: Flickable.DragAndOvershootBounds
                interactive: !page.medium
                keyNavigationEnabled: false
                cacheBuffer: 0
                // The bubble builds no pages.
                model: page.bubble ? null : gallery.items
                Accessible.role: Accessible.List
                Accessible.name: "媒体列表"
                Accessible.description: gallery.counterText

                onContentXChanged: reportPage()
                onWidthChanged: Qt.callLater(syncToCurrent)

                NumberAnimation {
                    id: pageAnimation

                    target: pager
                    property: "contentX"
                    duration: gallery.pageAnimationDuration
                    // Ease in and out.
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
                }

                delegate: Item {
                    id: mediaPage

                    required property int index
                    required property string type
                    required property string path
                    required property string url
                    required property string thumbnail
                    required property string fileName
                    required property var fileSize
                    required property bool own
                    required property string pageKind
                    required property string label
                    required property bool preferLocalFile
                    readonly property bool isCurrent: index === gallery.currentIndex

                    width: pager.width
                    height: pager.height
                    objectName: "mediaPage" + index
                    Accessible.role: Accessible.ListItem
                    Accessible.name: label

                    Loader {
                        objectName: "mediaPageView"
                        anchors.fill: parent
                        sourceComponent: ({
                                "loading": loadingPage,
                                "image": imagePage,
                                "thumbnail": thumbnailPage,
                                "video": videoPage,
                                "music": musicPage,
                                "file": filePage
                            })[mediaPage.pageKind] || unsupportedPage
                    }

                    Component {
                        id: loadingPage

                        LoadingPlaceholder {
                            thumbnail: mediaPage.thumbnail
                        }
                    }

                    Component {
                        id: imagePage

                        ImagePreviewWidget {
                            objectName: "previewImage"
                            preferLocalFile: mediaPage.preferLocalFile
                            // A cloud picture's local copy, once the gallery has one.
                            localPath: gallery.isCloud && gallery.localPath !== "" ? gallery.localPath
                                                                                     : mediaPage.path
                            url: mediaPage.url
                            thumbnail: mediaPage.thumbnail
                            // The copy the gallery downloaded for this item (it loaded last).
                            cachedCopy: gallery.loadedIndex === mediaPage.index ? gallery.localPath : ""
                            enableGestures: !page.medium
                            current: mediaPage.isCurrent
                            onTap: gallery.handleTap()
                        }
                    }

                    // A picture that has not loaded: its thumbnail alone.
                    Component {
                        id: thumbnailPage

                        ImageView {
                            objectName: "previewThumbnail"
                            thumbnail: mediaPage.thumbnail
                            fit: Image.PreserveAspectFit
                            Accessible.name: "图片预览"

                            TapHandler {
                                onTapped: gallery.handleTap()
                            }
                        }
                    }

                    Component {
                        id: videoPage

                        SlidePageDismissGesture {
                            gestureEnabled: !page.medium

                            VideoPreviewWidget {
                                objectName: "previewVideo"
                                anchors.fill: parent
                                controller: gallery.videoController
                                isPlaying: gallery.isPlaying
                                position: gallery.position
                                duration: gallery.duration
                                showControls: gallery.showControls
                                hideControls: page.hideControls
                                thumbnail: mediaPage.thumbnail
                                onTogglePlay: {
                                    gallery.togglePlayback();
                                    page.forceActiveFocus();
                                }
                                onControlsVisibilityChanged: visible => gallery.toggleControls(visible)
                                onSeek: milliseconds => gallery.seek(milliseconds)
                            }
                        }
                    }

                    Component {
                        id: musicPage

                        SlidePageDismissGesture {
                            gestureEnabled: !page.medium

                            MusicPreviewWidget {
                                objectName: "previewMusic"
                                anchors.fill: parent
                                fileName: mediaPage.fileName
                                // Only the loaded item is the player's.
                                isPlaying: mediaPage.index === gallery.loadedIndex && gallery.isPlaying
                                position: mediaPage.index === gallery.loadedIndex ? gallery.position : 0
                                duration: mediaPage.index === gallery.loadedIndex ? gallery.duration : 0
                                showControls: gallery.showControls
                                hideControls: page.hideControls
                                onTogglePlay: {
                                    gallery.togglePlayback();
                                    page.forceActiveFocus();
                                }
                                onControlsVisibilityChanged: visible => gallery.toggleControls(visible)
                                onSeek: milliseconds => gallery.seek(milliseconds)
                            }
                        }
                    }

                    Component {
                        id: filePage

                        SlidePageDismissGesture {
                            gestureEnabled: !page.medium

                            FilePreviewWidget {
                                objectName: "previewFile"
                                anchors.fill: parent
                                fileName: mediaPage.fileName
                                fileSize: mediaPage.fileSize
                                onTap: gallery.handleTap()
                            }
                        }
                    }

                    Component {
                        id: unsupportedPage

                        SlidePageDismissGesture {
                            gestureEnabled: !page.medium

                            CentredNote {
                                objectName: "previewUnsupported"
                                anchors.fill: parent
                                text: "不支持的媒体类型"
                            }
                        }
                    }
                }
            }

            SlidePageDismissGesture {
                anchors.fill: parent
                visible: gallery.started && gallery.count === 0
                gestureEnabled: visible && !page.medium

                CentredNote {
                    objectName: "previewEmpty"
                    anchors.fill: parent
                    text: "没有可预览的媒体文件"
                }
            }

            // The controls bar along the top.
            Item {
                id: controlsBar

                readonly property bool compact: page.floatingMode && page.medium

                objectName: "mediaPreviewControls"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: compact ? 40 : 56
                // The medium window keeps its compact bar: taps do not toggle it there.
                visible: (gallery.showControls || compact) && !page.hideControls

                Label {
                    objectName: "mediaPreviewCounter"
                    anchors.centerIn: parent
                    visible: !controlsBar.compact
                    text: gallery.counterText
                    color: "#FFFFFF"
                    font.pixelSize: 16
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                ActionButton {
                    objectName: "mediaPreviewClose"
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.showCloseButton && !controlsBar.compact
                    icon.name: "close"
                    tooltip: "关闭"
                    onClicked: gallery.handleClose()
                }

                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: controlsBar.compact ? 4 : 8

                    ActionButton {
                        objectName: "mediaPreviewMinimize"
                        visible: page.floatingMode && gallery.stage === MediaPreviewController.Fullscreen
                        icon.name: page.stageIcons.minimize
                        tooltip: "最小化"
                        onClicked: gallery.enterMediumStage()
                    }

                    ActionButton {
                        objectName: "mediaPreviewFullscreen"
                        visible: controlsBar.compact
                        icon.name: page.stageIcons.fullscreen
                        tooltip: "全屏"
                        onClicked: gallery.enterFullscreenStage()
                    }

                    ActionButton {
                        objectName: "mediaPreviewCollapse"
                        visible: controlsBar.compact
                        icon.name: page.stageIcons.collapse
                        tooltip: "收起"
                        onClicked: gallery.collapseToBubble()
                    }

                    ActionButton {
                        objectName: "mediaPreviewMore"
                        icon.name: "moreVert"
                        tooltip: "更多"
                        onClicked: gallery.showFileActionMenu()
                    }

                    ActionButton {
                        objectName: "mediaPreviewMediumClose"
                        visible: controlsBar.compact && page.showCloseButton
                        icon.name: "close"
                        tooltip: "关闭"
                        onClicked: gallery.handleClose()
                    }
                }
            }
        }
    }

    // The bubble: the gallery shrunk to a half pill at the left or right edge,
    // the current item's icon on it. A tap opens the medium window; a drag
    // moves it up and down and over to the nearer edge.
    Item {
        id: bubbleStage

        readonly property rect frame: gallery.bubbleRect
        readonly property color primary: ThemeExtensions.primaryColor
        readonly property color deep: Qt.rgba(primary.r / 2, primary.g / 2, primary.b / 2, 1)
        readonly property bool dragging: gallery.bubbleDragging

        objectName: "mediaPreviewBubble"
        visible: page.bubble
        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height
        Accessible.role: Accessible.Button
        Accessible.name: "展开媒体预览"
        Accessible.onPressAction: gallery.enterMediumStage()

        Behavior on x {
            enabled: !bubbleStage.dragging
            NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
        }
        Behavior on y {
            enabled: !bubbleStage.dragging
            NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
        }
        Behavior on width {
            enabled: !bubbleStage.dragging
            NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
        }

        // The primary colour's glow and a shadow below it, made while the bubble shows.
        Loader {
            anchors.fill: parent
            active: page.bubble
            sourceComponent: Item {
                Loader {
                    anchors.fill: parent
                    source: "MediaPreviewStageGlow.qml"
                    onLoaded: {
                        item.glowRadius = 14;
                        item.spread = 1 / 14;
                        item.cornerRadius = Qt.binding(() => 32 + item.glowRadius);
                        item.color = Qt.binding(() => Qt.rgba(bubbleStage.primary.r, bubbleStage.primary.g,
                                                              bubbleStage.primary.b, 0.35));
                    }
                }
                Loader {
                    anchors.fill: parent
                    anchors.topMargin: 2
                    anchors.bottomMargin: -2
                    source: "MediaPreviewStageGlow.qml"
                    onLoaded: {
                        item.glowRadius = 10;
                        item.spread = 0;
                        item.cornerRadius = Qt.binding(() => 32 + item.glowRadius);
                        item.color = Qt.rgba(0, 0, 0, 0.45);
                    }
                }
            }
        }

        // A 64-wide pill, half of it past the docking edge at rest: the
        // corners there come out square.
        Item {
            anchors.fill: parent
            clip: true

            Rectangle {
                x: bubbleStage.dragging || !gallery.bubbleDockedLeft ? 0 : parent.width - width
                width: 64
                height: 64
                radius: 32
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop {
                        position: 0
                        color: gallery.bubbleDockedLeft ? bubbleStage.primary : bubbleStage.deep
                        Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.OutCubic } }
                    }
                    GradientStop {
                        position: 1
                        color: gallery.bubbleDockedLeft ? bubbleStage.deep : bubbleStage.primary
                        Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.OutCubic } }
                    }
                }
            }
        }

        AppIcon {
            objectName: "mediaPreviewBubbleIcon"
            anchors.centerIn: parent
            size: bubbleStage.dragging ? 26 : 20
            width: size
            height: size
            color: "#FFFFFF"
            icon: page.stageIcons[gallery.currentMediaIcon] || page.stageIcons.description
        }

        TapHandler {
            onTapped: gallery.enterMediumStage()
        }

        DragHandler {
            target: null
            property point followed

            onActiveChanged: {
                if (active) {
                    followed = Qt.point(0, 0);
                    const at = page.mapFromItem(bubbleStage, centroid.pressPosition);
                    gallery.startBubbleDrag(at.x, at.y);
                } else {
                    gallery.snapBubbleToEdge();
                }
            }
            onCanceled: gallery.snapBubbleToEdge()
            onTranslationChanged: {
                if (!active)
                    return;
                gallery.dragBubbleBy(translation.x - followed.x, translation.y - followed.y);
                followed = Qt.point(translation.x, translation.y);
            }
        }
    }

    // The file action sheet and the detail dialog, over every stage. Made the
    // first time one is asked for (most galleries never show them; their
    // texts load the bold CJK face), then kept for the fade-out and the next.
    Loader {
        id: localPopupHolder

        z: 10
        anchors.fill: parent
        active: false
        sourceComponent: MediaPreviewLocalPopup {
            controller: gallery
            saveContext: page
        }

        Connections {
            target: gallery
            enabled: !localPopupHolder.active

            function onLocalPopupChanged() {
                if (gallery.localPopup !== "")
                    localPopupHolder.active = true;
            }
        }
    }
}
