import QtQuick

// The inside of a rounded, outlined Rectangle again, in the same fill
// colour, but as a plain opaque shape: the renderer draws it in its opaque
// pass and then skips whatever lies beneath it (the backdrop, the shadows,
// the rounded fill itself). Blending the rounded fill over all of that is
// what costs a software renderer most of a frame. Declare it inside the
// shape, above its shadows and below its content.
//
// It leaves out the corners and a pixel inside the outline, where the
// rounded shape's own edges are smoothed, so the pixels stay as they were.
Rectangle {
    id: root

    required property Rectangle shape
    /// The shape and everything around it are drawn at full opacity. Over a
    /// shape faded in or out, a second fill would show.
    property bool shapeOpaque: true

    readonly property real corner: Math.min(root.shape.radius, Math.min(root.shape.width, root.shape.height) / 2)
    readonly property real inset: Math.ceil(root.shape.border.width) + 1

    x: root.corner
    y: root.inset
    width: root.shape.width - 2 * root.corner
    height: root.shape.height - 2 * root.inset
    color: root.shape.color
    antialiasing: false
    visible: root.shapeOpaque && root.shape.color.a >= 1 && root.width > 0 && root.height > 0
    Accessible.ignored: true
}
