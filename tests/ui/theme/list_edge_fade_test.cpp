// The fade over the list (in over the top 8 pixels, out above the floating
// controls) and the backdrop colours it is painted in.
#include "ui/theme/backdrop_gradient.h"
#include "ui/theme/list_edge_fade.h"
#include "ui/theme/vertex_colour_mesh.h"

#include <QSGMaterial>

#include <gtest/gtest.h>

#include <memory>

#include <cmath>

using namespace korvanta;

TEST(ListFade, AListWithoutHeightIsOpaque)
{
    for (qreal height : {0.0, -5.0, std::nan("")}) {
        for (const ListEdgeFade::Stop &stop : ListEdgeFade::stops(height, 100))
            EXPECT_EQ(stop.opacity, 1);
    }
}

TEST(ListFade, FadesInAtTheTopAndOutAboveTheInset)
{
    const qreal height = 800;
    const qreal inset = 160; // what floats over the bottom of the list
    const QList<ListEdgeFade::Stop> stops = ListEdgeFade::stops(height, inset);

    ASSERT_EQ(stops.size(), 14);
    EXPECT_EQ(stops[0], (ListEdgeFade::Stop{0, 0}));
    EXPECT_EQ(stops[1], (ListEdgeFade::Stop{8 / height, 1}));
    const qreal b = (height - inset - 140) / height;
    const qreal c = (height - 8) / height;
    for (int i = 0; i <= 10; ++i) {
        EXPECT_DOUBLE_EQ(stops[2 + i].position, b + i / 10.0 * (c - b));
        EXPECT_DOUBLE_EQ(stops[2 + i].opacity, std::pow(1 - i / 10.0, 1.6));
    }
    EXPECT_EQ(stops.last(), (ListEdgeFade::Stop{1, 0}));
}

TEST(ListFade, ShortListsKeepTheStopsInOrder)
{
    // The fade would start above the top edge: it is held at the top fade.
    const QList<ListEdgeFade::Stop> stops = ListEdgeFade::stops(100, 300);
    for (qsizetype i = 1; i < stops.size(); ++i)
        EXPECT_LE(stops[i - 1].position, stops[i].position);
    EXPECT_DOUBLE_EQ(stops[2].position, 0.08);
}

TEST(ListFade, DrawsOnlyWhereTheListDoesNotShowFully)
{
    const QList<ListEdgeFade::Stop> stops = ListEdgeFade::stops(800, 160);
    const QList<QList<ListEdgeFade::Stop>> runs = ListEdgeFade::drawnRuns(stops);
    // The top fade, then from where the bottom fade starts to the bottom
    // edge; nothing over the fully shown middle.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0], stops.mid(0, 2));
    EXPECT_EQ(runs[1], stops.mid(2));

    EXPECT_TRUE(ListEdgeFade::drawnRuns(ListEdgeFade::stops(0, 100)).isEmpty()) << "a list without height shows whole";
}

TEST(VertexColourMesh, OpaquePointsAreDrawnWithoutBlending)
{
    struct Case
    {
        const char *name;
        QColor second;
        bool blended;
    };
    const Case cases[] = {
        {"all opaque", QColor(10, 20, 30), false},
        {"one point translucent", QColor(10, 20, 30, 254), true},
        {"one point clear", QColor(10, 20, 30, 0), true},
    };
    for (const Case &c : cases) {
        // Made opaque first: a later frame's translucent point must turn
        // blending back on for the node it reuses.
        VertexColourMesh opaque(nullptr, 1);
        opaque.add({0, 0}, Qt::white);
        opaque.add({1, 0}, Qt::white);
        std::unique_ptr<QSGGeometryNode> node(opaque.finish());
        VertexColourMesh mesh(node.get(), 1);
        mesh.add({0, 0}, Qt::white);
        mesh.add({1, 0}, c.second);
        mesh.finish();
        EXPECT_EQ(node->material()->flags().testFlag(QSGMaterial::Blending), c.blended) << c.name;
    }
}

TEST(VertexColourMesh, NothingIsDrawnAcrossAGap)
{
    VertexColourMesh mesh(nullptr, 4, 1);
    for (const qreal y : {0.0, 10.0}) {
        mesh.add({0, y}, Qt::white);
        mesh.add({100, y}, Qt::white);
    }
    mesh.skip();
    for (const qreal y : {50.0, 60.0}) {
        mesh.add({0, y}, Qt::white);
        mesh.add({100, y}, Qt::white);
    }
    std::unique_ptr<QSGGeometryNode> node(mesh.finish());
    const QSGGeometry *geometry = node->geometry();
    ASSERT_EQ(geometry->vertexCount(), 10);
    const QSGGeometry::ColoredPoint2D *points = geometry->vertexDataAsColoredPoint2D();
    // Each triangle of the strip is three points in a row; its area is what
    // it draws. Triangles with area lie within one run of rows.
    qreal drawn = 0;
    for (int i = 0; i + 2 < geometry->vertexCount(); ++i) {
        const auto &a = points[i], &b = points[i + 1], &c = points[i + 2];
        const qreal area = std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
        if (area > 0) {
            EXPECT_TRUE((a.y <= 10 && b.y <= 10 && c.y <= 10) || (a.y >= 50 && b.y >= 50 && c.y >= 50))
                << "triangle " << i << " spans the gap";
        }
        drawn += area;
    }
    EXPECT_DOUBLE_EQ(drawn, 2 * 100 * 10);
}

TEST(BackdropGradient, ColourFollowsTheGradientAxis)
{
    const QColor first(0, 0, 0), second(200, 100, 50);
    const QSizeF size(400, 800);
    struct Case
    {
        QPointF point;
        bool diagonal;
        qreal t;
    };
    // The top right of a 1:2 rectangle lies a fifth along its diagonal;
    // outside the rectangle the end colours hold.
    const Case cases[] = {
        {{0, 0}, false, 0},      {{400, 800}, false, 1}, {{400, 400}, false, 0.5},
        {{0, 400}, false, 0.5},  {{0, 0}, true, 0},      {{400, 800}, true, 1},
        {{200, 400}, true, 0.5}, {{400, 0}, true, 0.2},  {{-50, -50}, true, 0},
    };
    for (const Case &c : cases) {
        const QColor got = BackdropGradient::colorAt(c.point, size, first, second, c.diagonal);
        EXPECT_NEAR(got.redF(), second.redF() * c.t, 1e-6) << c.point.x() << "," << c.point.y() << " " << c.diagonal;
        EXPECT_NEAR(got.greenF(), second.greenF() * c.t, 1e-6);
    }
}
