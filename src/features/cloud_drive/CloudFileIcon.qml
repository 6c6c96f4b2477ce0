import QtQuick
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import Brevant

// A drive icon by its Material name, drawn as a stroke path.
AppIcon {
    property string name

    icon: CloudFileIconPaths.drivePaths[name] !== undefined ? CloudFileIconPaths.drivePaths[name] : name
}
