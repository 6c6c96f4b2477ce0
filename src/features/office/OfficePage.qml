import QtQuick
import Brevant

// The workbench tab.
TabPageScaffold {
    title: "工作台"
}
