import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The workbench's grid of tools: one column per whole 80 points of width
// (at least one), square cells 8 apart, 8 of padding around. As high as
// its rows: the page around it scrolls, the grid does not.
//     FeatureGrid { items: [FeatureGridItemData { icon: "lock"; label: "审批"; tapCallback: () => ... }] }
// Each cell is a card of the surface colour with corners of 12 and a soft
// shadow: the icon at 32 in the theme colour, with the tool's red count
// over its top-right corner, 8 below it the label. A tap anywhere on the
// card calls the tool's tapCallback.
Item {
    id: grid

    property list<FeatureGridItemData> items

    readonly property real spacing: 8
    readonly property int columns: KitRules.featureGridColumns(width)
    readonly property real cellSize: Math.max(0, (width - 2 * spacing - (columns - 1) * spacing) / columns)

    implicitWidth: 80
    implicitHeight: cells.implicitHeight + 2 * spacing
    width: parent ? parent.width : implicitWidth
    height: implicitHeight

    Grid {
        id: cells

        objectName: "featureGridCells"
        x: grid.spacing
        y: grid.spacing
        columns: grid.columns
        rowSpacing: grid.spacing
        columnSpacing: grid.spacing

        Repeater {
            model: grid.items

            delegate: AbstractButton {
                id: cell

                required property FeatureGridItemData modelData

                objectName: "featureGridCell"
                width: grid.cellSize
                height: grid.cellSize
                padding: 4
                focusPolicy: Qt.TabFocus
                text: modelData.label
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.description: modelData.badgeCount > 0 ? KitRules.badgeText(modelData.badgeCount) : ""
                Accessible.onPressAction: tap()

                function tap() {
                    if (typeof modelData.tapCallback === "function")
                        modelData.tapCallback();
                }

                onClicked: tap()

                background: Item {
                    // The shadow: the page background at half opacity, 2 down and
                    // right, its blur of 4 drawn as a fading ring.
                    Repeater {
                        model: 2

                        Rectangle {
                            required property int index

                            x: 2 - index
                            y: 2 - index
                            width: parent.width + 2 * index
                            height: parent.height + 2 * index
                            radius: 12 + index
                            color: ThemeExtensions.backgroundColor
                            opacity: index === 0 ? 0.5 : 0.25
                        }
                    }

                    Rectangle {
                        objectName: "featureGridCard"
                        anchors.fill: parent
                        radius: 12
                        color: ThemeExtensions.surfaceColor
                    }

                    // Where the ripple would be: the card darkens while pressed.
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: ThemeExtensions.textPrimary
                        opacity: cell.down ? 0.12 : cell.hovered ? 0.04 : 0
                    }
                }

                contentItem: Item {
                    Column {
                        anchors.centerIn: parent
                        width: parent.width
                        spacing: 8

                        Item {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 32
                            height: 32

                            AppIcon {
                                anchors.fill: parent
                                icon: cell.modelData.icon
                                size: 32
                                color: ThemeExtensions.primaryColor
                            }

                            CountBadge {
                                objectName: "featureGridBadge"
                                x: parent.width + 8 - width
                                y: -4
                                count: cell.modelData.badgeCount
                                fontWeight: Font.DemiBold
                                lineHeight: 1.4
                                minimumHeight: 0
                            }
                        }

                        Label {
                            objectName: "featureGridLabel"
                            width: parent.width
                            text: cell.modelData.label
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            color: ThemeExtensions.textPrimary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                            font.weight: Font.Normal
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
