import QtQuick
import Korvanta

// The root view: the whole window is the home screen.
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
    /// The folder of the program's pictures and sounds, ending in "/".
    required property url assetsUrl

    anchors.fill: parent

    HomeScreen {
        anchors.fill: parent
        app: root.app
        screen: root.screen
        composer: root.composer
        sections: root.sections
        updateBanner: root.updateBanner
        cardDialogs: root.cardDialogs
        settingsDialogs: root.settingsDialogs
        feedback: root.feedback
        assetsUrl: root.assetsUrl
    }
}
