import QtQuick
import QtQuick.Templates as T

// What a screen reader meets for a popup: its role and its name. Qt Quick
// reads both from the popup's own frame item, which a popup declared in
// QML cannot reach with Accessible.* of its own; declare this inside it.
QtObject {
    id: root

    required property T.Popup popup
    property int role: Accessible.Dialog
    property string name
    /// The frame steps out of the tree; what it holds takes its place.
    property bool ignored: false

    function apply(): void {
        const frame = root.popup && root.popup.contentItem ? root.popup.contentItem.parent : null
        if (!frame)
            return
        frame.Accessible.ignored = root.ignored
        if (root.ignored)
            return
        frame.Accessible.role = root.role
        frame.Accessible.name = root.name
    }

    onNameChanged: root.apply()
    onRoleChanged: root.apply()
    onIgnoredChanged: root.apply()
    Component.onCompleted: root.apply()
    // The frame sets its own role again when it is put on the window.
    readonly property Connections _shown: Connections {
        target: root.popup
        function onAboutToShow(): void {
            root.apply()
        }
        function onOpened(): void {
            root.apply()
        }
    }
}
