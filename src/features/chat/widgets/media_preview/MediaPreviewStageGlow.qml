import QtQuick
import Qt5Compat.GraphicalEffects

// A soft shadow or glow around a rounded box of the parent's size, for the
// floating stages. Kept out of MediaPreviewPage.qml and loaded by address:
// the graphical effects' plugin brings the shader compiler library (about
// 8 MB resident) into the process, which a gallery that only ever shows full
// screen does not need.
RectangularGlow {
    anchors.fill: parent
    cornerRadius: 12 + glowRadius
}
