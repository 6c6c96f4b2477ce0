import QtQuick
import QtQuick.Layouts
import Brevant

// The kit's filled button: the label (bold, medium size, in the surface
// colour) on the primary colour, or red when destructive, with corners of
// `borderRadius`. `pressedCallback` is the tap action; without one the
// button is disabled. `variant` picks one of its fixed forms; a Standard
// button takes the caller's fields (padding: the control's own paddings):
//
//   variant      full width   height   padding   destructive   loading
//   Standard     isFullWidth  height   24 / 12   isDestructive isLoading
//   Primary      yes          48       24 / 12   no            isLoading
//   Destructive  yes          48       24 / 12   yes           never
//   Small        no           36       16 / 0    no            isLoading
//
//     AppButton { variant: AppButton.Small; text: "添加"; pressedCallback: () => page.add() }
//
// Full width, it spans its parent (or its layout cell); otherwise it is as
// wide as its label and padding. The height is 48 (36 for Small) unless the
// caller sets `height`.
FilledButton {
    id: button

    enum Variant {
        Standard,
        Primary,
        Destructive,
        Small
    }

    property int variant: AppButton.Standard
    property bool isFullWidth: true
    property bool isDestructive: false

    readonly property bool fullWidth: variant === AppButton.Small ? false
                                                                   : variant === AppButton.Standard ? isFullWidth : true
    readonly property bool destructive: variant === AppButton.Destructive
                                        || (variant === AppButton.Standard && isDestructive)

    // A destructive button never shows the loading state.
    busy: isLoading && variant !== AppButton.Destructive
    fillColor: destructive ? ThemeExtensions.theme.colorScheme.error : ThemeExtensions.primaryColor
    labelColor: ThemeExtensions.surfaceColor
    width: fullWidth && parent ? parent.width : implicitWidth
    implicitHeight: variant === AppButton.Small ? 36 : 48
    Layout.fillWidth: fullWidth
    leftPadding: variant === AppButton.Small ? 16 : 24
    rightPadding: variant === AppButton.Small ? 16 : 24
    topPadding: variant === AppButton.Small ? 0 : 12
    bottomPadding: variant === AppButton.Small ? 0 : 12
}
