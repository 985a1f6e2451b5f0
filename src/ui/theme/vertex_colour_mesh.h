#pragma once

#include <QColor>
#include <QPointF>
#include <QSGGeometryNode>

namespace korvanta {

/// Fills a scene-graph node with a triangle strip of coloured points, made
/// of rows of two points (left, right) from top to bottom; colours are taken
/// straight and stored premultiplied, as the vertex-colour pipeline wants.
/// Reuses the node the item had, or makes one.
///
/// A mesh whose every point is opaque is drawn without blending, so the
/// renderer puts it in its opaque pass: drawn once, front to back, hiding
/// what lies beneath instead of being mixed over it.
class VertexColourMesh
{
public:
    /// Room for `rows` rows and `gaps` gaps between them.
    VertexColourMesh(QSGNode *old, int rows, int gaps = 0);

    void add(QPointF point, const QColor &color);
    /// Nothing is drawn between the last row added and the next: the strip
    /// goes on with triangles without area.
    void skip();
    /// The node to hand back from updatePaintNode.
    QSGGeometryNode *finish();

private:
    QSGGeometryNode *_node;
    QSGGeometry::ColoredPoint2D *_points;
    int _count = 0;
    bool _opaque = true;
    bool _repeatNext = false;
};

} // namespace korvanta
