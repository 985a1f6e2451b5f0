import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// The floating bottom toolbar: the animated logo, the status line and a
// rounded group of five buttons — style menu, brightness menu, sync, trash
// and settings.
Item {
    id: root

    /// The frame's texts (HomeScreenModel.strings).
    property var strings: ({})
    property string visualStyle: "classic"
    property string brightnessMode: "system"
    /// "disabled", "syncing", "synced" or "error".
    property string syncPhase: "disabled"
    property bool trashShown: false
    property int overdue: 0
    property int today: 0
    property int later: 0
    property string statusTooltip
    property url logoSource

    /// A menu of the toolbar is open over the screen.
    readonly property bool menuOpen: styleMenu.menuOpen || brightnessMenu.menuOpen

    signal styleSelected(string style)
    signal brightnessSelected(string mode)
    signal syncTapped()
    signal trashTapped()
    signal settingsTapped()

    readonly property real barHeight: 52
    readonly property real buttonWidth: 32
    readonly property real buttonHeight: 30
    readonly property var brightnessGlyphs: ({ system: "\ue1ab", light: "\ue518", dark: "\ue51c" })
    readonly property var syncLooks: ({
        disabled: { glyph: "\ue2c1", color: Theme.textSecondary },
        syncing: { glyph: "\ue627", color: Theme.accent },
        synced: { glyph: "\ue2bf", color: Theme.success },
        error: { glyph: "\ue2c1", color: Theme.danger }
    })
    readonly property var syncLook: syncLooks[syncPhase] ?? syncLooks.disabled

    implicitHeight: barHeight

    component ToolbarButton: Pressable {
        id: button

        property string glyph
        property color glyphColor: Theme.textSecondary
        property string tooltip
        signal clicked()

        pressedScale: 0.88
        width: root.buttonWidth
        height: root.buttonHeight
        activeFocusOnTab: true
        Keys.onSpacePressed: button.clicked()
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()
        Accessible.role: Accessible.Button
        Accessible.ignored: !visible || !enabled
        Accessible.name: button.tooltip
        Accessible.focusable: true
        Accessible.onPressAction: button.clicked()

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.accent
            opacity: hover.hovered ? 0.08 : 0
        }
        IconGlyph {
            anchors.centerIn: parent
            glyph: button.glyph
            size: 19
            color: button.glyphColor
            Behavior on color { ColorAnimation { duration: 180 } }
        }
        HoverHandler {
            id: hover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: button.clicked()
        }
        ThemedToolTip {
            visible: hover.hovered && button.tooltip.length > 0
            text: button.tooltip
        }
        FocusRing { control: button }
    }

    component StyleSwatch: ThemeSwatch {
        dark: Theme.isDark
    }

    // Drawn from a picture of itself: it floats over the list and is
    // drawn again in every frame of a scroll. Its menus and tooltips open
    // in the window's overlay, outside the picture.
    Picture {
        id: picture
        objectName: "toolbarPicture"
        anchors.fill: parent
        inkAreas: picture.shifted(elevation.inkAreas, elevation.x, elevation.y)

        Elevation {
            id: elevation
            anchors.fill: bar
            layers: Theme.shadowSoft
            radius: bar.radius
        }

        Rectangle {
            id: bar
            anchors.fill: parent
            radius: Theme.radiusSmall + 4
            color: Theme.surface
            border.color: Theme.border
            border.width: Theme.borderWidth

            AnimatedLogo {
                id: logo
                anchors.left: parent.left
                anchors.leftMargin: 13
                anchors.verticalCenter: parent.verticalCenter
                size: 26
                source: root.logoSource
            }

            StatusLine {
                anchors.left: logo.right
                anchors.leftMargin: 10
                anchors.right: group.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                overdue: root.overdue
                today: root.today
                later: root.later
                tooltip: root.statusTooltip
            }

            Rectangle {
                id: group
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: buttons.width + 6
                height: root.buttonHeight + 6
                radius: Theme.radiusSmall + 2
                color: Theme.surface
                border.color: Theme.border
                border.width: Theme.borderWidth

                Rectangle {
                    // The faint resting shadow of the group, one pixel down.
                    z: -1
                    anchors.fill: parent
                    anchors.topMargin: 1
                    anchors.bottomMargin: -1
                    radius: parent.radius
                    color: "black"
                    opacity: 0.04
                }

                Row {
                    id: buttons
                    anchors.centerIn: parent

                    PillMenu {
                        id: styleMenu
                        objectName: "styleMenu"
                        glyph: "\ue40a"
                        glyphColor: Theme.accent
                        tooltip: root.strings.styleTooltip ?? ""
                        currentValue: root.visualStyle
                        items: [
                            { value: "classic", label: root.strings.styleClassic ?? "", fontFamily: "", leading: classicSwatch },
                            { value: "editorial", label: root.strings.styleEditorial ?? "", fontFamily: "Georgia", leading: editorialSwatch },
                            { value: "cyberMono", label: root.strings.styleCyberMono ?? "", fontFamily: "Menlo", leading: cyberMonoSwatch }
                        ]
                        onSelected: value => root.styleSelected(value)
                    }
                    PillMenu {
                        id: brightnessMenu
                        objectName: "brightnessMenu"
                        glyph: root.brightnessGlyphs[root.brightnessMode] ?? root.brightnessGlyphs.system
                        glyphColor: Theme.textSecondary
                        tooltip: root.strings.brightnessTooltip ?? ""
                        currentValue: root.brightnessMode
                        items: [
                            { value: "system", label: root.strings.brightnessSystem ?? "", fontFamily: "", leading: systemIcon },
                            { value: "light", label: root.strings.brightnessLight ?? "", fontFamily: "", leading: lightIcon },
                            { value: "dark", label: root.strings.brightnessDark ?? "", fontFamily: "", leading: darkIcon }
                        ]
                        onSelected: value => root.brightnessSelected(value)
                    }
                    ToolbarButton {
                        objectName: "syncButton"
                        glyph: root.syncLook.glyph
                        glyphColor: root.syncLook.color
                        tooltip: root.strings.syncTooltip ?? ""
                        onClicked: root.syncTapped()
                    }
                    ToolbarButton {
                        objectName: "trashButton"
                        glyph: root.trashShown ? "\ue872" : "\ue92e"
                        glyphColor: root.trashShown ? Theme.accent : Theme.textSecondary
                        tooltip: root.strings.trashTooltip ?? ""
                        onClicked: root.trashTapped()
                    }
                    ToolbarButton {
                        objectName: "settingsButton"
                        glyph: "\ue429"
                        tooltip: root.strings.settingsTooltip ?? ""
                        onClicked: root.settingsTapped()
                    }
                }
            }
        }
    }

    Component { id: classicSwatch; StyleSwatch { style: "classic"; selected: root.visualStyle === "classic" } }
    Component { id: editorialSwatch; StyleSwatch { style: "editorial"; selected: root.visualStyle === "editorial" } }
    Component { id: cyberMonoSwatch; StyleSwatch { style: "cyberMono"; selected: root.visualStyle === "cyberMono" } }
    Component { id: systemIcon; IconGlyph { glyph: root.brightnessGlyphs.system; size: 18; color: Theme.textPrimary } }
    Component { id: lightIcon; IconGlyph { glyph: root.brightnessGlyphs.light; size: 18; color: Theme.textPrimary } }
    Component { id: darkIcon; IconGlyph { glyph: root.brightnessGlyphs.dark; size: 18; color: Theme.textPrimary } }
}
