import QtQuick
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import "../../shared/widgets/app_icon_paths.js" as AppIconPaths
import Brevant

// A drive icon by its Material name (or a kit icon's name, or path data),
// drawn as a stroke path in `color` at `size`. The picture of one path,
// colour and size is drawn once and shared by every icon showing it, so rows
// that come and go while a list scrolls paint nothing of their own.
Image {
    id: glyph

    property string name
    property string icon: CloudFileIconPaths.drivePaths[name] !== undefined ? CloudFileIconPaths.drivePaths[name] : name
    property color color: "#909399"
    property real size: 24

    readonly property string pathData: AppIconPaths.paths[icon] !== undefined ? AppIconPaths.paths[icon] : icon

    width: size
    height: size
    // Drawn for the screen's pixels; the side is part of the address.
    source: CloudIcons.source(pathData, color, Math.max(width, height))
}
