#include "ui/theme/vertex_colour_mesh.h"

#include <QSGVertexColorMaterial>

namespace korvanta {

VertexColourMesh::VertexColourMesh(QSGNode *old, int rows)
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
    _node->geometry()->allocate(2 * rows);
    _points = _node->geometry()->vertexDataAsColoredPoint2D();
}

void VertexColourMesh::add(QPointF point, const QColor &color)
{
    const QColor rgb = color.toRgb();
    const auto premultiplied = [&](float channel) {
        return static_cast<unsigned char>(qRound(channel * rgb.alphaF() * 255));
    };
    _points[_count++].set(float(point.x()), float(point.y()), premultiplied(rgb.redF()), premultiplied(rgb.greenF()),
                          premultiplied(rgb.blueF()), static_cast<unsigned char>(qRound(rgb.alphaF() * 255)));
}

QSGGeometryNode *VertexColourMesh::finish()
{
    _node->markDirty(QSGNode::DirtyGeometry);
    return _node;
}

} // namespace korvanta
