import QtQuick
import QtQuick.Controls.Basic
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

    anchors.fill: parent
    focus: true
    Accessible.role: Accessible.Pane
    Accessible.name: "媒体预览"

    // Key-down only: repeats and key-up are left to others.
    Keys.onPressed: event => {
        event.accepted = gallery.handleKeyPress(event.key, event.isAutoRepeat);
    }

    Component.onCompleted: {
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

    // The current item while it loads: its thumbnail small, or a spinner.
    component LoadingPlaceholder: Item {
        id: placeholder

        property string thumbnail

        Accessible.role: Accessible.Animation
        Accessible.name: "正在加载"

        ImageView {
            objectName: "loadingThumbnail"
            anchors.centerIn: parent
            width: 36
            height: 36
            visible: placeholder.thumbnail !== ""
            thumbnail: placeholder.thumbnail
            fit: Image.PreserveAspectFit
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
        icon.height: icon.width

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

    // The slide-to-dismiss container: black however far the page has slid.
    Rectangle {
        id: slidePage

        objectName: "mediaPreviewSlidePage"
        anchors.fill: parent
        color: "#000000"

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
                model: gallery.items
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
                height: 56
                visible: gallery.showControls && !page.hideControls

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
                    visible: page.showCloseButton
                    icon.name: "close"
                    tooltip: "关闭"
                    onClicked: gallery.handleClose()
                }

                ActionButton {
                    objectName: "mediaPreviewMore"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    icon.name: "moreVert"
                    tooltip: "更多"
                    onClicked: gallery.showFileActionMenu()
                }
            }
        }
    }
}
