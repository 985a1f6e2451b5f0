// The fade over the list (in over the top 8 pixels, out above the floating
// controls) and the backdrop colours it is painted in.
#include "ui/theme/backdrop_gradient.h"
#include "ui/theme/list_edge_fade.h"

#include <gtest/gtest.h>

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
