#pragma once

#include <QColor>
#include <QPointF>
#include <QSGGeometryNode>

namespace korvanta {

/// Fills a scene-graph node with a triangle strip of coloured points, made
/// of rows of two points (left, right) from top to bottom; colours are taken
/// straight and stored premultiplied, as the vertex-colour pipeline wants.
/// Reuses the node the item had, or makes one.
class VertexColourMesh
{
public:
    VertexColourMesh(QSGNode *old, int rows);

    void add(QPointF point, const QColor &color);
    /// The node to hand back from updatePaintNode.
    QSGGeometryNode *finish();

private:
    QSGGeometryNode *_node;
    QSGGeometry::ColoredPoint2D *_points;
    int _count = 0;
};

} // namespace korvanta
