import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// The home screen, back to front: the background, the title bar, the list
// area (masked so it fades out above the floating controls), the bottom
// toolbar, the tab switcher with its search, and the scrim that dims all of
// it while the composer is open.
Item {
    id: root

    required property KorvantaAppState app
    required property HomeScreenModel screen
    required property ComposerModel composer
    required property ReminderSectionsModel sections
    required property UpdateBannerModel updateBanner
    required property CardDialogsModel cardDialogs
    required property SettingsDialogLauncher settingsDialogs
    required property UiFeedback feedback
    property url assetsUrl

    readonly property real maxContentWidth: 650
    readonly property real sideMargin: width >= 600 ? 20 : 12
    readonly property real titleBarHeight: 28
    readonly property real toolbarBottomGap: 8
    readonly property real switcherHeight: 40
    readonly property int floatMoveDuration: 220
    readonly property int searchSwapDuration: 280
    /// What floats over the list's bottom: toolbar, composer and switcher.
    readonly property real floatingHeight: 72 + Math.max(screen.composerHeight, 44)
    /// From the moment the open composer is told to close until its card has
    /// shrunk to its closed size: its height then is the animation's, and the
    /// list and the switcher keep their places.
    property bool composerClosing: false
    /// The list keeps this much space below its last card.
    readonly property real listBottomSpace: Math.max(screen.composerHeight, 60) + 124
    /// A modal dialog is over the screen: what it covers is out of the
    /// keyboard's way and out of the reader's tree until it closes.
    readonly property bool dialogOpen: root.cardDialogs.open || root.settingsDialogs.open
    /// The last control of the screen that had the keyboard: a closed
    /// dialog or menu gives it back when it took the keyboard away.
    property Item lastFocused: null

    function holds(item: Item): bool {
        for (let at = item; at; at = at.parent) {
            if (at === root)
                return true
        }
        return false
    }

    /// After a dialog has closed: the keyboard returns to where it was,
    /// unless the dialog's owner has already put it somewhere on the screen.
    function restoreKeyboard(): void {
        Qt.callLater(() => {
            if (root.holds(root.Window.activeFocusItem))
                return
            if (root.lastFocused && root.lastFocused.visible && root.lastFocused.enabled)
                root.lastFocused.forceActiveFocus(Qt.OtherFocusReason)
            else
                composerCard.focusInput()
        })
    }

    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged(): void {
            const item = root.Window.activeFocusItem
            if (item && item !== root && root.holds(item))
                root.lastFocused = item
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
        // An opaque backdrop hides it entirely; drawn anyway, it would cost
        // a fill of the whole window in every frame.
        visible: backdrop.first.a < 1 || backdrop.second.a < 1
    }
    BackdropGradient {
        id: backdrop
        anchors.fill: parent
        first: Theme.backgroundGradient.first
        second: Theme.backgroundGradient.second
        diagonal: Theme.backgroundGradient.diagonal
    }

    // First in the keyboard's order, as on screen: the composer, then the
    // tabs and search, the cards and the toolbar. Drawn above the scrim.
    Composer {
        id: composerCard
        objectName: "composer"
        z: 3
        readonly property real openTop: 36
        readonly property real openBottomGap: 12
        readonly property real closedBottomGap: 66
        readonly property int moveDuration: 440

        x: content.x
        width: content.width
        y: root.screen.composerOpen ? openTop : root.height - closedBottomGap - implicitHeight
        height: root.screen.composerOpen ? root.height - openTop - openBottomGap : implicitHeight
        Behavior on y { NumberAnimation { id: composerSlide; duration: composerCard.moveDuration; easing.type: Easing.OutCubic } }
        Behavior on height { NumberAnimation { id: composerMove; duration: composerCard.moveDuration; easing.type: Easing.OutCubic } }
        closing: root.composerClosing
        enabled: !root.dialogOpen
        pictureAllowed: !composerMove.running && !composerSlide.running

        text: root.composer.text
        open: root.composer.open
        secondText: root.composer.secondText
        hasParse: root.composer.hasParse
        previewTitle: root.composer.previewTitle
        missingTitle: root.composer.missingTitle
        dueLabel: root.composer.dueLabel
        relativeText: root.composer.relativeText
        recurrenceText: root.composer.recurrenceText
        noTime: root.composer.noTime
        canCreate: root.composer.canCreate
        createLabel: root.composer.createLabel
        hintText: root.composer.hintText
        noTimeText: root.composer.noTimeText
        strings: root.composer.strings
        presets: root.composer.presets
        successFlash: root.composer.successFlash
        createdCounter: root.composer.createdCounter
        ready: root.composer.ready
        onEdited: (text, cursor) => composerCard.placeCursor(root.composer.applyEdit(text, cursor))
        onSecondEdited: text => root.composer.secondText = text
        onCreateRequested: root.composer.handleCreate()
        onClearRequested: root.composer.clear()
        onOpenRequested: root.composer.openDraft()
        onCollapseRequested: root.composer.closeDraft()
        onPresetChosen: index => root.composer.applyPreset(index)
        onSizeReported: (w, h) => root.screen.reportComposerHeight(h)
    }

    Item {
        id: content
        objectName: "content"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 2 * root.sideMargin, root.maxContentWidth)
        height: parent.height
        // Behind the open composer or a dialog: Tab stays in front, and the
        // reader does not walk what cannot be reached.
        enabled: !root.screen.composerOpen && !root.dialogOpen

        Text {
            id: titleBar
            objectName: "titleBar"
            width: parent.width
            height: root.titleBarHeight
            text: root.screen.strings.title ?? ""
            textFormat: Text.PlainText
            color: Theme.textPrimary
            opacity: 0.8
            font.family: Theme.fontFamily
            font.pixelSize: 14 // 13.5, rounded: Qt sizes text in whole pixels
            font.weight: Font.DemiBold
            font.letterSpacing: -0.15
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        Item {
            id: switcherSlot
            objectName: "switcherSlot"
            z: 2
            width: parent.width
            height: root.switcherHeight
            y: root.height - root.floatingHeight - height
            Behavior on y { NumberAnimation { duration: root.floatMoveDuration; easing.type: Easing.OutCubic } }

            TabSwitcher {
                id: switcher
                objectName: "tabSwitcher"
                anchors.fill: parent
                tab: root.screen.tab
                activeLabel: root.screen.strings.activeTab ?? ""
                completedLabel: root.screen.strings.completedTab ?? ""
                searchLabel: root.screen.strings.search ?? ""
                visible: opacity > 0
                opacity: root.screen.searchOpen ? 0 : 1
                scale: root.screen.searchOpen ? 0.96 : 1
                Behavior on opacity { NumberAnimation { duration: root.searchSwapDuration; easing.type: Easing.OutCubic } }
                Behavior on scale { NumberAnimation { duration: root.searchSwapDuration; easing.type: Easing.OutCubic } }
                onSearchRequested: root.screen.openSearch()
                onTabSelected: tab => root.screen.selectTab(tab)
            }

            SearchField {
                id: search
                objectName: "searchField"
                anchors.fill: parent
                text: root.screen.searchText
                hint: root.screen.strings.searchHint ?? ""
                closeLabel: root.screen.strings.close ?? ""
                clearLabel: root.screen.strings.clear ?? ""
                visible: opacity > 0
                opacity: root.screen.searchOpen ? 1 : 0
                scale: root.screen.searchOpen ? 1 : 0.96
                Behavior on opacity { NumberAnimation { duration: root.searchSwapDuration; easing.type: Easing.OutCubic } }
                Behavior on scale { NumberAnimation { duration: root.searchSwapDuration; easing.type: Easing.OutCubic } }
                onEdited: text => root.screen.searchText = text
                onCloseRequested: root.screen.closeSearch()
            }
        }
        Item {
            id: listArea
            objectName: "listArea"
            anchors.top: titleBar.bottom
            anchors.bottom: parent.bottom
            width: parent.width

            ReminderList {
                id: list
                objectName: "reminderList"
                anchors.fill: parent
                sections: root.sections
                screen: root.screen
                topSpace: 8
                bottomSpace: root.listBottomSpace
                floatingHeight: root.floatingHeight
                listName: root.screen.tab === "trash" ? (root.screen.strings.trashTooltip ?? "")
                        : root.screen.tab === "completed" ? (root.screen.strings.completedTab ?? "")
                        : (root.screen.strings.activeTab ?? "")
                onSamplePicked: index => root.composer.applySample(index)
                updateBanner: root.updateBanner
                bannerShown: root.composer.bannerShown
                bannerKey: root.composer.createdCounter
                bannerHeading: root.composer.strings.bannerHeading ?? ""
                bannerTitle: root.composer.bannerTitle
                bannerDueLabel: root.composer.bannerDueLabel
                onBannerClosed: root.composer.dismissBanner()
            }
        }

        ListEdgeFade {
            z: 1
            anchors.fill: listArea
            backdrop: backdrop
            bottomInset: root.floatingHeight + 40
            Behavior on bottomInset { NumberAnimation { duration: root.floatMoveDuration; easing.type: Easing.OutCubic } }
        }

        BottomToolbar {
            id: toolbar
            objectName: "toolbar"
            z: 2
            anchors.bottom: parent.bottom
            anchors.bottomMargin: root.toolbarBottomGap
            width: parent.width
            strings: root.screen.strings
            visualStyle: root.app.visualStyle
            brightnessMode: root.app.brightnessMode
            syncPhase: root.app.syncPhase
            trashShown: root.screen.tab === "trash"
            overdue: root.screen.overdueCount
            today: root.screen.todayCount
            later: root.screen.laterCount
            statusTooltip: root.screen.statusTooltip
            logoSource: root.assetsUrl.toString().length > 0 ? root.assetsUrl + "logo-128.png" : ""
            onStyleSelected: style => root.app.setVisualStyle(style)
            onBrightnessSelected: mode => root.app.setBrightnessMode(mode)
            onSyncTapped: root.app.handleSyncHeaderTap()
            onTrashTapped: root.screen.toggleTrash()
            onSettingsTapped: root.app.openSettings(false)
        }

    }

    Scrim {
        id: scrim
        objectName: "scrim"
        z: 2
        anchors.fill: parent
        open: root.screen.composerOpen
        onDismissed: root.composer.closeDraft()
    }

    Toast {
        objectName: "toastLayer"
        z: 4
        y: 30
        width: parent.width
        toast: root.screen.toast
    }

    // The dialogs' files are read when one is first wanted, not before the
    // first frame; once read, their hosts stay for the next opening.
    Loader {
        id: cardDialogsHost
        objectName: "cardDialogs"
        z: 4
        anchors.fill: parent
    }
    Connections {
        target: root.cardDialogs
        function onKindChanged(): void {
            if (root.cardDialogs.open && !cardDialogsHost.item)
                cardDialogsHost.setSource(Qt.resolvedUrl("dialogs/CardDialogs.qml"), { dialogs: root.cardDialogs })
        }
    }
    Connections {
        target: cardDialogsHost.item
        ignoreUnknownSignals: true
        function onDialogClosed(): void {
            root.restoreKeyboard()
        }
    }

    Loader {
        id: settingsHost
        objectName: "settingsHost"
        z: 4
        anchors.fill: parent
    }
    Connections {
        target: root.settingsDialogs
        function onModelChanged(): void {
            if (root.settingsDialogs.open && !settingsHost.item)
                settingsHost.setSource(Qt.resolvedUrl("settings/SettingsDialogHost.qml"),
                                       { launcher: root.settingsDialogs })
        }
    }
    Connections {
        target: settingsHost.item
        ignoreUnknownSignals: true
        function onDialogClosed(): void {
            root.restoreKeyboard()
        }
    }

    // Above the composer and the scrim: what the program has to say.
    SnackBar {
        id: snackBar
        objectName: "snackBarLayer"
        z: 4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.floatingHeight + 16
    }

    Connections {
        target: root.app
        function onSnackBarRequested(text: string): void {
            snackBar.show(text)
        }
        // A failed action leaves the stored data as it was; the user is told.
        function onErrorOccurred(message: string): void {
            snackBar.show(message)
        }
    }

    Binding {
        target: root.screen
        property: "overlayOpen"
        value: toolbar.menuOpen || root.cardDialogs.open || root.settingsDialogs.open
    }

    // The composer field has the keyboard from the start: a caret, the
    // accent sparkle, and Enter creates without a click first.
    Component.onCompleted: composerCard.focusInput()

    Connections {
        target: root.screen
        function onComposerOpenChanged(): void {
            root.composerClosing = !root.screen.composerOpen
            // Its header and presets go with it: the keyboard stays in the
            // composer rather than on a button that is no longer there.
            if (root.composerClosing) {
                Qt.callLater(() => {
                    const focused = root.Window.activeFocusItem
                    if (!root.holds(focused) || !focused.visible)
                        composerCard.focusInput()
                })
            }
            // A close that moves nothing has nothing to wait for.
            if (root.composerClosing)
                Qt.callLater(() => { if (!composerMove.running) root.composerClosing = false })
        }
    }
    Connections {
        target: composerMove
        function onRunningChanged(): void {
            if (!composerMove.running)
                root.composerClosing = false
        }
    }

    Connections {
        target: root.screen
        function onFocusSearchRequested(): void {
            search.focusField()
        }
        function onFocusComposerRequested(): void {
            composerCard.focusInput()
        }
        function onComposerCursorToEndRequested(): void {
            composerCard.cursorToEnd()
        }
        function onOpenComposerRequested(): void {
            root.composer.openDraft()
        }
    }
}
