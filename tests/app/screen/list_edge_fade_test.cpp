// The fade over the list: in over the top 8 pixels, out above the floating controls.
#include "app/screen/list_edge_fade.h"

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
