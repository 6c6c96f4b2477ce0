#pragma once

#include <QLatin1StringView>

// A 1280 × 720 window filled by the conference screen, the window's "screen"
// property.
inline constexpr QLatin1StringView kConferenceScreenScene{R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 1280
    height: 720
    visible: true

    property alias screen: theScreen

    ConferenceScreen {
        id: theScreen
        anchors.fill: parent
    }
}
)"};
