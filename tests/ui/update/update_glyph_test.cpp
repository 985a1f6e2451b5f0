// The update mark, painted for real into an image: stroke and arc geometry,
// the sliver a tiny download fraction still shows, and when the spinner
// runs (never while idle: an idle window must not tick).
#include "ui/update/update_glyph.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

#include <cmath>

using namespace korvanta;

namespace {

struct GeometryCase
{
    const char *name;
    qreal size;
    bool filled;
    bool busy;
    qreal progress;
    qreal spin;
    qreal strokeWidth;
    qreal arcRadius;
    qreal arcStart;
    qreal arcSweep;
};

void PrintTo(const GeometryCase &c, std::ostream *out)
{
    *out << c.name;
}

class GlyphGeometry : public ::testing::TestWithParam<GeometryCase>
{};

TEST_P(GlyphGeometry, FollowsSizeAndState)
{
    const GeometryCase &c = GetParam();
    const UpdateGlyph::Geometry g = UpdateGlyph::geometry(c.size, c.filled, c.busy, c.progress, c.spin);
    EXPECT_NEAR(g.strokeWidth, c.strokeWidth, 1e-9);
    EXPECT_NEAR(g.ringRadius, (c.size - c.strokeWidth) / 2, 1e-9);
    EXPECT_NEAR(g.arcRadius, c.arcRadius, 1e-9);
    EXPECT_NEAR(g.arcStart, c.arcStart, 1e-9);
    EXPECT_NEAR(g.arcSweep, c.arcSweep, 1e-9);
}

// Ring radius of a 100 glyph: (100 − 8.5) / 2.
constexpr qreal ring100 = 45.75;

INSTANTIATE_TEST_SUITE_P(
    UpdateGlyph, GlyphGeometry,
    ::testing::Values(
        GeometryCase{"small_size_keeps_minimum_stroke", 10, false, false, -1, 0, 1.4, 4.3, 0, 0},
        GeometryCase{"idle_draws_no_arc", 100, false, false, 0.5, 0, 8.5, ring100, 0, 0},
        GeometryCase{"spinner_starts_at_twelve", 100, false, true, -1, 0, 8.5, ring100, -M_PI / 2, 0.6 * M_PI},
        GeometryCase{"spinner_turns_with_spin", 100, false, true, -1, 0.25, 8.5, ring100, 0, 0.6 * M_PI},
        GeometryCase{"tiny_fraction_shows_a_sliver", 100, false, true, 0.004, 0, 8.5, ring100, -M_PI / 2,
                     0.02 * 2 * M_PI},
        GeometryCase{"fraction_over_one_is_a_full_turn", 100, false, true, 1.7, 0, 8.5, ring100, -M_PI / 2, 2 * M_PI},
        GeometryCase{"filled_arc_is_taken_in", 100, true, true, 0.5, 0, 8.5, ring100 - 1.3 * 8.5, -M_PI / 2, M_PI}),
    [](const auto &info) { return std::string(info.param.name); });

/// Paints `glyph` (sized to its own `size`) onto a transparent image.
QImage render(UpdateGlyph &glyph)
{
    glyph.setWidth(glyph.size());
    glyph.setHeight(glyph.size());
    QImage image(int(glyph.size()), int(glyph.size()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    glyph.paint(&painter);
    return image;
}

/// The alpha of the ring's centre line `degrees` clockwise from twelve
/// o'clock.
int ringAlphaAt(const QImage &image, qreal ringRadius, qreal degrees)
{
    const qreal angle = qDegreesToRadians(degrees) - M_PI / 2;
    const QPointF c(image.width() / 2.0, image.height() / 2.0);
    const QPoint p(int(std::floor(c.x() + ringRadius * std::cos(angle))),
                   int(std::floor(c.y() + ringRadius * std::sin(angle))));
    return qAlpha(image.pixel(p));
}

} // namespace

TEST(GlyphPainting, TinyDownloadFractionIsDrawnAsTheMinimumSliver)
{
    UpdateGlyph glyph;
    glyph.setSize(100);
    glyph.setColor(Qt::black);
    glyph.setBusy(true);
    glyph.setProgress(0.004);
    const QImage image = render(glyph);

    // The sliver spans 7.2°, and its round cap reaches about 5° further; a
    // 0.004 arc drawn as given would end (cap included) before 7°.
    EXPECT_GT(ringAlphaAt(image, ring100, 10), 240) << "the sliver's end reaches 10°";
    // Beyond it only the faint busy ring (opacity 0.22) shows.
    const int track = ringAlphaAt(image, ring100, 40);
    EXPECT_NEAR(track, 0.22 * 255, 12);
    EXPECT_NEAR(ringAlphaAt(image, ring100, 20), track, 12);
}

TEST(GlyphPainting, FilledGlyphIsADiscWithAWhiteArrow)
{
    UpdateGlyph glyph;
    glyph.setSize(40);
    glyph.setColor(QColor(0x33, 0x66, 0xcc));
    glyph.setFilled(true);
    const QImage image = render(glyph);

    // The disc reaches the edge of the square; the shaft runs up the middle.
    EXPECT_EQ(image.pixelColor(20, 1).rgb(), QColor(0x33, 0x66, 0xcc).rgb());
    EXPECT_EQ(image.pixelColor(20, 22).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(GlyphSpinner, RunsOnlyWhileBusyWithoutAFraction)
{
    UpdateGlyph glyph;
    EXPECT_FALSE(glyph.spinning());
    EXPECT_FALSE(glyph.spinAnimating()) << "an idle glyph runs no animation";

    glyph.setBusy(true);
    EXPECT_TRUE(glyph.spinning());
    EXPECT_TRUE(glyph.spinAnimating());

    glyph.setProgress(0.5);
    EXPECT_FALSE(glyph.spinning()) << "a known fraction shows the arc instead";
    EXPECT_FALSE(glyph.spinAnimating());

    glyph.setProgress(-1);
    EXPECT_TRUE(glyph.spinning()) << "back to no fraction while still busy";
    EXPECT_TRUE(glyph.spinAnimating());

    glyph.setBusy(false);
    EXPECT_FALSE(glyph.spinning());
    EXPECT_FALSE(glyph.spinAnimating());
}

TEST(GlyphSpinner, ResumesFromWhereItStopped)
{
    UpdateGlyph glyph;
    glyph.setBusy(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return glyph.spin() > 0.2 && glyph.spin() < 0.8; }, 2000));
    glyph.setProgress(0.3);
    const qreal stoppedAt = glyph.spin();

    glyph.setProgress(-1);
    EXPECT_NEAR(glyph.spin(), stoppedAt, 0.05) << "the spinner does not jump back to twelve o'clock";
    // And it keeps turning, wrapping past a full turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(glyph.spin() - stoppedAt) > 0.1; }, 2000));
    EXPECT_GE(glyph.spin(), 0);
    EXPECT_LT(glyph.spin(), 1);
}
