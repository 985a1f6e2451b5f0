pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Korvanta

// A round toolbar button that opens a menu of choices below it. The current
// choice is marked with a tick and a tinted row; choosing a row reports its
// value and closes the menu. A tap on the button while the menu is open
// closes it.
Item {
    id: root

    property string tooltip
    property var currentValue
    property string glyph
    property color glyphColor: Theme.textPrimary
    /// Rows of { fontFamily: string or null, label: string, value,
    /// leading: Component or null }.
    property var items: []

    signal selected(var value)

    readonly property bool menuOpen: menu.visible

    readonly property real buttonWidth: 32
    readonly property real buttonHeight: 30
    readonly property real buttonPressedScale: 0.88
    readonly property real glyphSize: 20
    readonly property real menuGap: 6
    readonly property real menuPadding: 6
    readonly property real menuRadius: 22
    readonly property real menuElevation: 10
    readonly property real lightShadowOpacity: 0.18
    readonly property real darkShadowOpacity: 0.5
    readonly property real rowMinWidth: 200
    readonly property real rowHeight: 40
    readonly property real labelSize: 13
    readonly property real tickSize: 16
    readonly property real currentRowOpacity: 0.12
    readonly property real hoveredRowOpacity: 0.08
    readonly property string tickGlyph: "\ue5ca"

    implicitWidth: root.buttonWidth
    implicitHeight: root.buttonHeight

    function toggle(): void {
        menu.visible ? menu.close() : root.open()
    }
    function toggleFromKeyboard(): void {
        menu.keyboardShown = true
        root.toggle()
    }

    activeFocusOnTab: true
    Keys.onSpacePressed: root.toggleFromKeyboard()
    Keys.onReturnPressed: root.toggleFromKeyboard()
    Keys.onEnterPressed: root.toggleFromKeyboard()
    Keys.onDownPressed: if (!menu.visible) root.toggleFromKeyboard()
    Accessible.role: Accessible.ButtonMenu
    Accessible.ignored: !visible || !enabled
    Accessible.name: root.tooltip
    Accessible.focusable: true
    Accessible.onPressAction: root.toggleFromKeyboard()

    FocusRing {}

    function open(): void {
        // Taken before the menu takes the keyboard: it goes back there.
        menu.focusBefore = root.Window.activeFocusItem
        menu.open()
    }

    function close(): void {
        menu.close()
    }

    function choose(value: var): void {
        root.selected(value)
        menu.close()
    }

    Pressable {
        id: button
        anchors.fill: parent
        pressedScale: root.buttonPressedScale

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.alpha(Theme.accent, buttonArea.containsMouse || root.menuOpen ? root.hoveredRowOpacity : 0)
        }

        IconGlyph {
            anchors.centerIn: parent
            glyph: root.glyph
            size: root.glyphSize
            color: root.glyphColor
        }

        MouseArea {
            id: buttonArea
            objectName: "pillMenuButton"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.toggle()
        }

        ThemedToolTip {
            visible: buttonArea.containsMouse && !root.menuOpen && text.length > 0
            text: root.tooltip
        }
    }

    Popup {
        id: menu
        objectName: "pillMenuPopup"
        y: root.height + root.menuGap
        // Below the button, or above it when the window has no room below
        // (the toolbar sits at the bottom of the window).
        onAboutToShow: {
            menu.built = true
            const menuHeight = root.items.length * root.rowHeight + 2 * root.menuPadding
            const roomBelow = root.Window.height - root.mapToItem(null, 0, root.height).y
            menu.y = roomBelow >= menuHeight + 2 * root.menuGap ? root.height + root.menuGap
                                                                 : -menuHeight - root.menuGap
        }
        /// The rows are made the first time the menu opens, not with the
        /// toolbar: the first frame of the window stays light.
        property bool built: false
        /// The menu was opened from the keyboard, or the keyboard has moved
        /// in it since: its rows show the focus ring.
        property bool keyboardShown: false
        /// What had the keyboard when the menu opened; it gets it back.
        property Item focusBefore: null
        padding: root.menuPadding
        margins: root.menuGap
        modal: false
        dim: false
        // Presses on the button itself are left to its own toggle.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        // Opened from the keyboard, the rows take it: the current one first.
        focus: true
        onOpened: {
            const rows = menu.rows()
            const current = rows.find(row => row.current)
            if (current || rows.length > 0)
                (current ?? rows[0]).forceActiveFocus(Qt.PopupFocusReason)
        }
        onClosed: {
            menu.keyboardShown = false
            const now = root.Window.activeFocusItem
            if (menu.focusBefore && menu.focusBefore.visible && (!now || now === root.Window.contentItem))
                menu.focusBefore.forceActiveFocus(Qt.PopupFocusReason)
            menu.focusBefore = null
        }
        function rows(): var {
            const out = []
            const children = menu.contentItem.children
            for (let i = 0; i < children.length; ++i) {
                if (children[i].objectName.startsWith("pillMenuRow_"))
                    out.push(children[i])
            }
            return out
        }
        /// Up and Down move between the rows, wrapping round.
        function step(from: Item, by: int): void {
            const rows = menu.rows()
            const at = rows.indexOf(from)
            if (at < 0 || rows.length === 0)
                return
            menu.keyboardShown = true
            rows[(at + by + rows.length) % rows.length].forceActiveFocus(Qt.TabFocusReason)
        }
        // A reader meets a menu named as its button, not an unnamed dialog:
        // the popup's frame steps aside for the rows' menu.
        readonly property PopupAccessible reader: PopupAccessible {
            popup: menu
            ignored: true
        }

        background: Item {
            RoundedGlow {
                anchors.fill: parent
                glowRadius: root.menuElevation
                spread: 0
                cornerRadius: root.menuRadius + glowRadius
                // The one fixed colour: menus cast a black shadow, stronger
                // over dark backgrounds.
                color: Qt.rgba(0, 0, 0, Theme.isDark ? root.darkShadowOpacity : root.lightShadowOpacity)
            }
            Rectangle {
                anchors.fill: parent
                radius: root.menuRadius
                color: Theme.surface
                border.color: Theme.border
                border.width: Theme.borderWidth
            }
        }

        contentItem: ColumnLayout {
            spacing: 0
            Accessible.role: Accessible.PopupMenu
            Accessible.name: root.tooltip

            Repeater {
                model: menu.built ? root.items : []

                delegate: Item {
                    id: row

                    required property var modelData
                    required property int index
                    readonly property bool current: row.modelData.value === root.currentValue
                    readonly property string family: row.modelData.fontFamily ? row.modelData.fontFamily
                                                                              : Theme.fontFamily

                    objectName: "pillMenuRow_" + index
                    activeFocusOnTab: true
                    Keys.onSpacePressed: root.choose(row.modelData.value)
                    Keys.onReturnPressed: root.choose(row.modelData.value)
                    Keys.onEnterPressed: root.choose(row.modelData.value)
                    Keys.onUpPressed: menu.step(row, -1)
                    Keys.onDownPressed: menu.step(row, 1)
                    Keys.onTabPressed: menu.step(row, 1)
                    Keys.onBacktabPressed: menu.step(row, -1)
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: row.modelData.label !== undefined ? row.modelData.label : ""
                    Accessible.checkable: true
                    Accessible.checked: row.current
                    Accessible.focusable: true
                    Accessible.onPressAction: root.choose(row.modelData.value)
                    Layout.fillWidth: true
                    Layout.minimumWidth: root.rowMinWidth
                    Layout.preferredHeight: root.rowHeight
                    implicitWidth: rowContent.implicitWidth + 2 * rowContent.anchors.leftMargin
                    implicitHeight: root.rowHeight

                    Rectangle {
                        objectName: "pillMenuRowBackground"
                        anchors.fill: parent
                        radius: height / 2
                        color: row.current ? Qt.alpha(Theme.accent, root.currentRowOpacity)
                             : rowArea.containsMouse ? Qt.alpha(Theme.accent, root.hoveredRowOpacity)
                             : "transparent"
                    }

                    RowLayout {
                        id: rowContent
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 10

                        Loader {
                            active: !!row.modelData.leading
                            visible: active
                            sourceComponent: row.modelData.leading ? row.modelData.leading : null
                            Layout.alignment: Qt.AlignVCenter
                        }

                        Text {
                            objectName: "pillMenuLabel"
                            Layout.fillWidth: true
                            text: Theme.withColourEmoji(row.modelData.label !== undefined ? row.modelData.label : "")
                            textFormat: Text.RichText
                            color: Theme.textPrimary
                            font.family: row.family
                            font.pixelSize: root.labelSize
                            font.weight: row.current ? Font.Bold : Font.Medium
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                        }

                        IconGlyph {
                            objectName: "pillMenuTick"
                            visible: row.current
                            glyph: root.tickGlyph
                            size: root.tickSize
                            color: Theme.accent
                            Layout.alignment: Qt.AlignVCenter
                        }
                    }

                    FocusRing {
                        objectName: "pillMenuRowRing"
                        radius: height / 2
                        keyboard: menu.keyboardShown
                    }

                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.choose(row.modelData.value)
                    }
                }
            }
        }
    }
}
