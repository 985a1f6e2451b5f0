/*
 * Builds one triangle strip of coloured points in a scene-graph node that is kept from frame to
 * frame. The constructor sizes the vertex array, add() and skip() fill it through one running
 * index, and finish() settles blending and reports the change. The points written must match the
 * rows and gaps announced at construction.
 */
#include "ui/theme/vertex_colour_mesh.h"

#include <QSGVertexColorMaterial>

namespace korvanta {

VertexColourMesh::VertexColourMesh(QSGNode *old, int rows, int gaps)
{
    _node = static_cast<QSGGeometryNode *>(old);
    if (!_node) {
        _node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        _node->setGeometry(geometry);
        _node->setFlag(QSGNode::OwnsGeometry);
        _node->setMaterial(new QSGVertexColorMaterial);
        _node->setFlag(QSGNode::OwnsMaterial);
    }
    // A gap repeats the point before it and the point after it.
    _node->geometry()->allocate(2 * rows + 2 * gaps);
    _points = _node->geometry()->vertexDataAsColoredPoint2D();
}

void VertexColourMesh::add(QPointF point, const QColor &color)
{
    const QColor rgb = color.toRgb();
    const auto premultiplied = [&](float channel) {
        // Full red at alpha 0.2 is stored as red 51 with alpha 51.
        return static_cast<unsigned char>(qRound(channel * rgb.alphaF() * 255));
    };
    const auto alpha = static_cast<unsigned char>(qRound(rgb.alphaF() * 255));
    // Opacity is judged after rounding, so an alpha of 0.999 becomes 255 and still counts as
    // opaque.
    _opaque = _opaque && alpha == 255;
    _points[_count++].set(float(point.x()), float(point.y()), premultiplied(rgb.redF()), premultiplied(rgb.greenF()),
                          premultiplied(rgb.blueF()), alpha);
    if (_repeatNext) {
        _points[_count] = _points[_count - 1];
        ++_count;
        _repeatNext = false;
    }
}

void VertexColourMesh::skip()
{
    if (_count == 0)
        return;
    // With rows A B and C D the strip becomes A B B C C D, where each triangle across the gap has
    // two equal corners.
    _points[_count] = _points[_count - 1];
    ++_count;
    _repeatNext = true;
}

QSGGeometryNode *VertexColourMesh::finish()
{
    QSGMaterial *material = _node->material();
    const bool blended = !_opaque || _count == 0;
    // A reused material still carries the previous mesh's flag, so it is marked dirty only when
    // the answer changes.
    if (material->flags().testFlag(QSGMaterial::Blending) != blended) {
        material->setFlag(QSGMaterial::Blending, blended);
        _node->markDirty(QSGNode::DirtyMaterial);
    }
    _node->markDirty(QSGNode::DirtyGeometry);
    return _node;
}

} // namespace korvanta
