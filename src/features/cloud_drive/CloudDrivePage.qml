import QtQuick
import Brevant

// The cloud drive tab.
TabPageScaffold {
    title: "网盘"
}
