import QtQuick
import Brevant

// A music message on the file card: a note, the title, and its duration and
// size. It does not play in the bubble: a tap opens it in the media gallery.
ChatFileCardWidget {
    id: view

    property string fileName: "音乐消息"
    // Whole seconds.
    property int duration
    // Bytes; undefined for none.
    property var fileSize

    title: fileName
    subtitle: FileMessageTexts.musicSubtitleOf(duration, fileSize)
    titleMaxLines: 1
    iconBackground: isOwn ? ThemeExtensions.surfaceColor : ThemeExtensions.primaryColor
    iconContent: Component {
        AppIcon {
            objectName: "musicIcon"
            size: 24
            icon: FileMessageTexts.iconPathOf("music_note")
            color: view.isOwn ? ThemeExtensions.primaryColor : ThemeExtensions.surfaceColor
        }
    }
}
