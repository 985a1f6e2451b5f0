pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Korvanta

// The settings dialog: a modal card over the dimmed window with a header, a
// scrolling body of five sections and a footer. It draws what its
// SettingsDialogModel holds and hands every change straight back to it; the
// model stores each change and owns every text, so switching the language
// re-renders all of it at once. Escape, a tap outside and both close
// buttons end it.
Popup {
    id: root

    required property SettingsDialogModel model

    // --- sizes ---------------------------------------------------------------------
    readonly property real maxDialogWidth: 580
    readonly property real maxDialogHeight: 740
    readonly property real narrowWindow: 600
    readonly property real segmentScrollWindow: 380
    readonly property real wideDropDownWindow: 480
    readonly property real wideDropDownWidth: 250
    readonly property real narrowDropDownWidth: 170
    /// The home screen's title bar, left uncovered.
    readonly property real titleBarHeight: 28
    readonly property real headerHeight: 56
    readonly property real footerHeight: 62
    readonly property real titleSize: 18
    readonly property real bodyTextSize: 12.5
    readonly property real sectionSpacing: 20
    readonly property real styleCardSpacing: 8
    readonly property real dimOpacity: 0.45
    readonly property int enterDuration: 200

    readonly property real windowWidth: parent ? parent.width : root.maxDialogWidth
    readonly property real windowHeight: parent ? parent.height : root.maxDialogHeight
    readonly property bool narrow: root.windowWidth < root.narrowWindow
    readonly property real outerMargin: root.narrow ? 10 : 24
    readonly property real sidePadding: root.narrow ? 14 : 22
    readonly property bool segmentsScroll: root.windowWidth < root.segmentScrollWindow
    readonly property real dropDownWidth: root.windowWidth >= root.wideDropDownWindow ? root.wideDropDownWidth
                                                                                       : root.narrowDropDownWidth
    readonly property var s: root.model.strings

    // --- glyphs (Material Icons) -----------------------------------------------------
    readonly property string settingsGlyph: "\ue8b8"
    readonly property string closeGlyph: "\ue5cd"
    readonly property string checkCircleGlyph: "\ue86c"
    readonly property string errorGlyph: "\ue000"
    readonly property string shieldGlyph: "\ue9e0"
    readonly property string keyGlyph: "\ue0da"
    readonly property string copyGlyph: "\ue14d"
    readonly property string tickGlyph: "\ue5ca"
    readonly property string syncGlyph: "\ue627"
    readonly property string hourglassGlyph: "\ue88b"
    readonly property string refreshGlyph: "\ue5d5"
    readonly property string updateGlyph: "\ue923"
    readonly property string powerGlyph: "\ue8ac"

    property bool _awaitingFirstFrame: true

    parent: T.Overlay.overlay
    // Below the window's title, which stays whole above the dimmed screen.
    x: (root.windowWidth - root.width) / 2
    y: root.titleBarHeight + (root.windowHeight - root.titleBarHeight - root.height) / 2
    width: Math.min(root.maxDialogWidth, root.windowWidth - 2 * root.outerMargin)
    height: Math.min(root.maxDialogHeight, root.windowHeight - root.titleBarHeight - root.outerMargin)
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onClosed: root.model.close()
    // The keyboard starts on the first setting, the language chosen now.
    onOpened: languageChoice.focusCurrent()

    readonly property PopupAccessible reader: PopupAccessible {
        popup: root
        name: root.s.title ?? ""
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, root.dimOpacity)
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: root.enterDuration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: root.enterDuration; easing.type: Easing.OutCubic }
    }

    // The model may end first (the launcher closed it): the popup follows.
    Connections {
        target: root.model
        function onShownChanged(): void {
            if (!root.model.shown)
                root.close()
        }
    }

    // An update check asked for on opening starts once the dialog is drawn.
    Connections {
        target: root.parent ? root.parent.Window.window : null
        enabled: root._awaitingFirstFrame && root.opened
        function onFrameSwapped(): void {
            root._awaitingFirstFrame = false
            root.model.afterFirstFrame()
        }
    }

    background: Item {
        Elevation {
            anchors.fill: parent
            layers: Theme.shadowRaised
            radius: Theme.radiusLarge + 2
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusLarge + 2
            color: Theme.surface
            border.color: Theme.border
            border.width: Theme.borderWidth
        }
    }

    contentItem: Item {
        objectName: "settingsDialog"

        // --- header ---------------------------------------------------------------------
        Item {
            id: header
            width: parent.width
            height: root.headerHeight

            IconGlyph {
                id: headerIcon
                anchors.left: parent.left
                anchors.leftMargin: root.sidePadding
                anchors.verticalCenter: parent.verticalCenter
                glyph: root.settingsGlyph
                size: 22
                color: Theme.accent
            }
            Text {
                objectName: "settingsTitle"
                anchors.left: headerIcon.right
                anchors.leftMargin: 10
                anchors.right: closeButton.left
                anchors.verticalCenter: parent.verticalCenter
                text: root.s.title
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: root.titleSize
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            Pressable {
                id: closeButton
                objectName: "headerClose"
                anchors.right: parent.right
                anchors.rightMargin: root.sidePadding - 6
                anchors.verticalCenter: parent.verticalCenter
                width: 34
                height: 34
                activeFocusOnTab: true
                Keys.onSpacePressed: root.close()
                Keys.onReturnPressed: root.close()
                Accessible.role: Accessible.Button
                Accessible.name: root.s.close ?? ""
                Accessible.focusable: true
                Accessible.onPressAction: root.close()

                Rectangle {
                    width: 34
                    height: 34
                    radius: 17
                    color: closeArea.containsMouse ? Theme.surfaceMuted : "transparent"
                    IconGlyph {
                        anchors.centerIn: parent
                        glyph: root.closeGlyph
                        size: 20
                        color: Theme.textSecondary
                    }
                    MouseArea {
                        id: closeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.close()
                    }
                    ThemedToolTip {
                        visible: closeArea.containsMouse
                        text: root.s.close
                    }
                }
                FocusRing { control: closeButton }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: Theme.borderWidth
                color: Theme.border
            }
        }

        // --- body -----------------------------------------------------------------------
        Flickable {
            id: body
            objectName: "settingsBody"
            anchors.top: header.bottom
            anchors.bottom: footer.top
            width: parent.width
            contentWidth: width
            contentHeight: sections.implicitHeight + 2 * root.sidePadding
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: sections
                x: root.sidePadding
                y: root.sidePadding
                width: body.width - 2 * root.sidePadding
                spacing: root.sectionSpacing

                Text {
                    objectName: "saveError"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: root.model.saveError.length > 0
                    width: parent.width
                    text: root.model.saveError
                    textFormat: Text.PlainText
                    color: Theme.danger
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }

                // 1. Language
                SettingsSection {
                    width: parent.width
                    heading: root.s.languageSection

                    SegmentedChoice {
                        id: languageChoice
                        objectName: "languageChoice"
                        groupName: root.s.languageSection ?? ""
                        width: parent.width
                        scrolls: root.segmentsScroll
                        current: root.model.lang
                        options: [
                            { value: "ru", label: root.s.langRu },
                            { value: "en", label: root.s.langEn },
                            { value: "fr", label: root.s.langFr },
                        ]
                        onChosen: value => root.model.setLang(value)
                    }
                }

                // 2. Appearance
                SettingsSection {
                    width: parent.width
                    heading: root.s.appearanceSection

                    Text {
                        width: parent.width
                        text: root.s.colorMode
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                    SegmentedChoice {
                        objectName: "brightnessChoice"
                        groupName: root.s.colorMode ?? ""
                        width: parent.width
                        scrolls: root.segmentsScroll
                        current: root.model.brightnessMode
                        options: [
                            { value: "system", label: root.s.brightnessSystem },
                            { value: "light", label: root.s.brightnessLight },
                            { value: "dark", label: root.s.brightnessDark },
                        ]
                        onChosen: value => root.model.setBrightnessMode(value)
                    }
                    Text {
                        width: parent.width
                        text: root.s.visualTheme
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                    Column {
                        id: styleCards
                        width: parent.width
                        spacing: root.styleCardSpacing
                        Accessible.role: Accessible.Grouping
                        Accessible.name: root.s.visualTheme ?? ""

                        Repeater {
                            model: [
                                { value: "classic", label: root.s.styleClassic, accent: "#007AFF", font: "", radius: 12 },
                                { value: "editorial", label: root.s.styleEditorial, accent: "#C25934", font: "Georgia", radius: 8 },
                                { value: "cyberMono", label: root.s.styleCyberMono, accent: "#059669", font: "Menlo", radius: 4 },
                            ]

                            delegate: StylePreviewCard {
                                required property var modelData
                                objectName: "styleCard_" + modelData.value
                                width: styleCards.width
                                label: modelData.label
                                styleAccent: modelData.accent
                                styleFont: modelData.font
                                styleRadius: modelData.radius
                                selected: root.model.visualStyle === modelData.value
                                onChosen: root.model.setVisualStyle(modelData.value)
                            }
                        }
                    }
                }

                // 3. Cloud sync
                SettingsSection {
                    width: parent.width
                    heading: root.s.syncSection

                    SettingsToggle {
                        objectName: "syncToggle"
                        width: parent.width
                        title: root.s.syncSwitch
                        subtitle: root.model.syncStatusText
                        subtitleColor: root.model.syncStatusIsError ? Theme.danger : Theme.textSecondaryReadable
                        subtitleGlyph: root.model.syncStatusIcon === "check" ? root.checkCircleGlyph
                                     : root.model.syncStatusIcon === "error" ? root.errorGlyph : ""
                        subtitleGlyphColor: root.model.syncStatusIcon === "check" ? Theme.success : Theme.danger
                        checked: root.model.syncEnabled
                        onToggled: on => root.model.setSyncEnabled(on)
                    }
                    SettingsTextField {
                        objectName: "syncUrlField"
                        width: parent.width
                        label: root.s.syncUrl
                        text: root.model.syncUrl
                        onEdited: value => root.model.syncUrl = value
                    }
                    SettingsTextField {
                        objectName: "syncKeyField"
                        width: parent.width
                        label: root.s.syncKey
                        text: root.model.syncKey
                        fontFamily: "Menlo"
                        secret: true
                        obscured: root.model.obscureKey
                        eyeTooltip: root.model.obscureKey ? (root.s.showKey ?? "") : (root.s.hideKey ?? "")
                        onEdited: value => root.model.syncKey = value
                        onEyeToggled: root.model.toggleObscureKey()
                    }
                    Rectangle {
                        objectName: "keyWarning"
                        width: parent.width
                        Accessible.role: Accessible.StaticText
                        Accessible.name: root.s.keyWarning ?? ""
                        height: warningText.implicitHeight + 16
                        radius: Theme.radiusSmall - 4
                        color: Qt.alpha(Theme.warning, 0.1)
                        border.color: Qt.alpha(Theme.warning, 0.3)
                        border.width: Theme.borderWidth

                        IconGlyph {
                            id: shield
                            x: 10
                            y: 8
                            glyph: root.shieldGlyph
                            size: 18
                            color: Theme.warning
                        }
                        Text {
                            id: warningText
                            anchors.left: shield.right
                            anchors.leftMargin: 8
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            y: 8
                            text: root.s.keyWarning
                            textFormat: Text.PlainText
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: root.bodyTextSize
                            lineHeight: 1.25
                            wrapMode: Text.Wrap
                        }
                    }
                    Flow {
                        width: parent.width
                        spacing: 8

                        SettingsButton {
                            objectName: "generateButton"
                            text: root.s.generate
                            glyph: root.keyGlyph
                            onClicked: root.model.generatePressed()
                        }
                        SettingsButton {
                            objectName: "copyButton"
                            text: root.model.keyCopied ? root.s.keyCopied : root.s.copy
                            glyph: root.model.keyCopied ? root.tickGlyph : root.copyGlyph
                            tone: root.model.keyCopied ? Theme.success : Theme.accent
                            onClicked: root.model.copyKey()
                        }
                        SettingsButton {
                            objectName: "syncNowButton"
                            text: root.s.syncNow
                            glyph: root.model.syncing ? root.hourglassGlyph : root.syncGlyph
                            enabled: root.model.canSyncNow
                            onClicked: root.model.triggerSyncNow()
                        }
                    }
                    Text {
                        objectName: "syncHelp"
                        width: parent.width
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: root.s.syncHelp
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: root.bodyTextSize
                        lineHeight: 1.25
                        wrapMode: Text.Wrap
                    }
                }

                // 4. Schedule and behaviour
                SettingsSection {
                    width: parent.width
                    heading: root.s.scheduleSection

                    SettingsDropDown {
                        objectName: "morningDropDown"
                        width: parent.width
                        boxWidth: root.dropDownWidth
                        label: root.s.morningHour
                        options: root.model.morningOptions
                        currentIndex: root.model.morningIndex
                        onPicked: index => root.model.setMorningHour([6, 7, 8, 9, 10, 11][index])
                    }
                    SettingsDropDown {
                        objectName: "eveningDropDown"
                        width: parent.width
                        boxWidth: root.dropDownWidth
                        label: root.s.eveningHour
                        options: root.model.eveningOptions
                        currentIndex: root.model.eveningIndex
                        onPicked: index => root.model.setEveningHour([17, 18, 19, 20, 21, 22][index])
                    }
                    SettingsDropDown {
                        objectName: "noTimeDropDown"
                        width: parent.width
                        boxWidth: root.dropDownWidth
                        label: root.s.noTimeMinutes
                        options: root.model.noTimeOptions
                        currentIndex: root.model.noTimeIndex
                        onPicked: index => root.model.setNoTimeMinutes([5, 10, 15, 30, 60][index])
                    }
                    SettingsToggle {
                        objectName: "nagsToggle"
                        width: parent.width
                        title: root.s.persistentNags
                        subtitle: root.s.persistentNagsHint
                        checked: root.model.persistentNags
                        onToggled: on => root.model.setPersistentNags(on)
                    }
                    SettingsToggle {
                        objectName: "soundToggle"
                        width: parent.width
                        title: root.s.sound
                        subtitle: root.s.soundHint
                        checked: root.model.soundEnabled
                        onToggled: on => root.model.setSoundEnabled(on)
                    }
                    SettingsToggle {
                        objectName: "uiSoundsToggle"
                        width: parent.width
                        title: root.s.uiSounds
                        subtitle: root.s.uiSoundsHint
                        checked: root.model.uiSoundsEnabled
                        onToggled: on => root.model.setUiSoundsEnabled(on)
                    }
                    SettingsToggle {
                        objectName: "startAtLoginToggle"
                        visible: root.model.startAtLoginAvailable
                        width: parent.width
                        title: root.s.startAtLogin
                        subtitle: root.s.startAtLoginHint
                        checked: root.model.startAtLogin
                        onToggled: on => root.model.setStartAtLogin(on)
                    }
                    Text {
                        objectName: "startAtLoginError"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        visible: text.length > 0
                        width: parent.width
                        text: root.model.startAtLoginError
                        textFormat: Text.PlainText
                        color: Theme.danger
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                }

                // 5. App update
                SettingsSection {
                    width: parent.width
                    heading: root.s.updateSection

                    // The version and Check now side by side, or the button
                    // below when a narrow window leaves the version too little room.
                    Item {
                        id: versionRow
                        readonly property real gap: 10
                        readonly property real buttonRoom: checkButton.visible ? checkButton.width + gap : 0
                        readonly property bool stacked: width - buttonRoom < 170
                        width: parent.width
                        height: versionRow.stacked
                                ? versionColumn.height + (checkButton.visible ? versionRow.gap + checkButton.height : 0)
                                : Math.max(versionColumn.height, checkButton.visible ? checkButton.height : 0)

                        Column {
                            id: versionColumn
                            y: versionRow.stacked ? 0 : (versionRow.height - height) / 2
                            width: versionRow.stacked ? versionRow.width : versionRow.width - versionRow.buttonRoom
                            spacing: 2
                            Accessible.role: Accessible.StaticText
                            Accessible.name: (root.s.currentVersion ?? "") + ": " + root.model.installedVersionText

                            Text {
                                objectName: "installedVersion"
                                width: parent.width
                                text: root.model.installedVersionText
                                textFormat: Text.PlainText
                                color: Theme.textPrimary
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                wrapMode: Text.Wrap
                            }
                            Text {
                                width: parent.width
                                text: root.s.currentVersion
                                textFormat: Text.PlainText
                                color: Theme.textSecondary
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                        }
                        SettingsButton {
                            id: checkButton
                            objectName: "checkNowButton"
                            x: versionRow.stacked ? 0 : versionRow.width - width
                            y: versionRow.stacked ? versionColumn.height + versionRow.gap : (versionRow.height - height) / 2
                            visible: root.model.selfUpdates
                            text: root.model.checkingUpdates ? root.s.checking : root.s.checkNow
                            glyph: root.refreshGlyph
                            busy: root.model.checkingUpdates
                            enabled: !root.model.checkingUpdates
                            onClicked: root.model.triggerCheckForUpdates()
                        }
                    }

                    Column {
                        objectName: "updateResultRow"
                        visible: root.model.updateResult.length > 0
                        width: parent.width
                        spacing: 8

                        Row {
                            width: parent.width
                            spacing: 8

                            IconGlyph {
                                visible: root.model.updateResult !== "updateAvailable"
                                anchors.verticalCenter: parent.verticalCenter
                                glyph: root.model.updateResult === "upToDate" ? root.checkCircleGlyph : root.errorGlyph
                                size: 18
                                color: root.model.updateResult === "upToDate" ? Theme.success : Theme.danger
                            }
                            UpdateGlyph {
                                objectName: "updateResultGlyph"
                                visible: root.model.updateResult === "updateAvailable"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 24
                                height: 24
                                size: 24
                                color: Theme.accent
                                filled: true
                            }
                            Text {
                                objectName: "updateResultText"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 26
                                text: root.model.updateResultText
                                textFormat: Text.PlainText
                                color: Theme.textPrimary
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                wrapMode: Text.Wrap
                            }
                        }
                        UpdateButton {
                            objectName: "settingsUpdateButton"
                            visible: root.model.updateButton !== null
                            anchors.right: parent.right
                            label: root.model.updateButton ? root.model.updateButton.label : ""
                            installing: root.model.updateButton ? root.model.updateButton.installing : false
                            glyphProgress: root.model.updateButton ? root.model.updateButton.glyphProgress : -1
                            error: root.model.updateButton ? root.model.updateButton.error : ""
                            onInstallRequested: {
                                if (root.model.updateButton)
                                    root.model.updateButton.install()
                            }
                        }
                        Text {
                            objectName: "updateNotes"
                            visible: root.model.updateNotes.length > 0
                            width: parent.width
                            text: root.model.updateNotes
                            textFormat: Text.PlainText
                            color: Theme.textSecondary
                            font.family: Theme.fontFamily
                            font.pixelSize: root.bodyTextSize
                            lineHeight: 1.25
                            wrapMode: Text.Wrap
                        }
                    }

                    Text {
                        objectName: "packageManagerUpdates"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        visible: !root.model.selfUpdates
                        width: parent.width
                        text: root.s.packageManagerUpdates
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                    }

                    SettingsToggle {
                        objectName: "autoCheckToggle"
                        visible: root.model.selfUpdates
                        width: parent.width
                        title: root.s.autoCheck
                        subtitle: root.s.autoCheckHint
                        checked: root.model.autoCheckUpdates
                        onToggled: on => root.model.setAutoCheckUpdates(on)
                    }
                }

                Text {
                    objectName: "trayNote"
                    width: parent.width
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.s.trayNote ?? ""
                    text: Theme.withColourEmoji("💡 " + root.s.trayNote)
                    textFormat: Text.RichText
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: root.bodyTextSize
                    lineHeight: 1.25
                    wrapMode: Text.Wrap
                }
            }
        }

        // --- footer ---------------------------------------------------------------------
        Item {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            height: root.footerHeight

            Rectangle {
                width: parent.width
                height: Theme.borderWidth
                color: Theme.border
            }
            SettingsButton {
                objectName: "quitButton"
                anchors.left: parent.left
                anchors.leftMargin: root.sidePadding
                anchors.verticalCenter: parent.verticalCenter
                text: root.s.quit
                glyph: root.powerGlyph
                tone: Theme.danger
                onClicked: root.model.quit()
            }
            SettingsButton {
                objectName: "footerClose"
                anchors.right: parent.right
                anchors.rightMargin: root.sidePadding
                anchors.verticalCenter: parent.verticalCenter
                text: root.s.close
                filled: true
                onClicked: root.close()
            }
        }

        GenerateKeyConfirm {
            id: confirm
            objectName: "generateConfirm"
            title: root.s.confirmTitle
            text: root.s.confirmText
            cancelText: root.s.cancel
            confirmText: root.s.generate
            onConfirmed: root.model.confirmGenerate()
            onCancelled: root.model.cancelGenerate()
        }

        Connections {
            target: root.model
            function onStateChanged(): void {
                if (root.model.confirmingGenerate && !confirm.visible)
                    confirm.open()
                else if (!root.model.confirmingGenerate && confirm.visible)
                    confirm.close()
            }
        }
    }
}
