// The soft glow drawn in vertex colours: its strength across the item, the
// grid it is sampled on, and the mesh handed to the scene graph.
#include "ui/theme/rounded_glow.h"

#include <QPolygonF>
#include <QSGGeometryNode>

#include <gtest/gtest.h>

#include <memory>

using namespace korvanta;

namespace {

struct Glow
{
    QSizeF size;
    qreal radius;
    qreal spread;
    qreal corner;

    qreal at(qreal x, qreal y) const { return RoundedGlow::strengthAt({x, y}, size, radius, spread, corner); }
};

// A card-like item: 300 x 80, corners of 12 and a glow of 8 beyond them.
const Glow card{{300, 80}, 8, 0, 12 + 8};

class PaintedGlow : public RoundedGlow
{
public:
    std::unique_ptr<QSGNode> paint() { return std::unique_ptr<QSGNode>(updatePaintNode(nullptr, nullptr)); }
    /// The card-like glow above, in `color`.
    void shapeAsCard(const QColor &color)
    {
        setSize(card.size);
        setGlowRadius(card.radius);
        setCornerRadius(card.corner);
        setColor(color);
    }
};

} // namespace

TEST(RoundedGlow, FullInsideFadingToNothingAtTheExtent)
{
    const QRectF extent = RoundedGlow::extent(card.size, card.radius, card.corner);
    EXPECT_EQ(extent, QRectF(-28, -28, 356, 136));

    EXPECT_DOUBLE_EQ(card.at(150, 40), 1);
    EXPECT_DOUBLE_EQ(card.at(extent.left(), 40), 0);
    EXPECT_DOUBLE_EQ(card.at(150, extent.bottom()), 0);
    EXPECT_DOUBLE_EQ(card.at(-100, 40), 0);

    // Fading outwards, and a corner is fainter than the middle of an edge
    // at the same distance from the item.
    EXPECT_GT(card.at(0, 40), card.at(-8, 40));
    EXPECT_GT(card.at(-8, 40), card.at(-20, 40));
    EXPECT_LT(card.at(-8, -8), card.at(-8, 40));
}

TEST(RoundedGlow, SymmetricAcrossBothAxes)
{
    for (const auto &[x, y] : {std::pair{-10.0, 5.0}, {3.0, -20.0}, {-25.0, -25.0}, {40.0, 2.0}}) {
        const qreal w = card.size.width();
        const qreal h = card.size.height();
        EXPECT_DOUBLE_EQ(card.at(x, y), card.at(w - x, y));
        EXPECT_DOUBLE_EQ(card.at(x, y), card.at(x, h - y));
    }
}

TEST(RoundedGlow, SmallItemsNeverReachFullStrength)
{
    // The ramps from both sides meet before the middle: the peak is where
    // they meet, below full strength, and it is the brightest point.
    const Glow dot{{10, 10}, 12, 0, 5 + 12};
    EXPECT_GT(dot.at(5, 5), 0.1);
    EXPECT_LT(dot.at(5, 5), 1);
    EXPECT_GT(dot.at(5, 5), dot.at(2, 5));
}

TEST(RoundedGlow, SpreadStrengthensTheFade)
{
    const Glow spread{card.size, card.radius, 0.5, card.corner};
    EXPECT_GT(spread.at(-6, 40), card.at(-6, 40));
    EXPECT_DOUBLE_EQ(spread.at(150, 40), 1);
}

TEST(RoundedGlow, GridIsFineAcrossRampsAndEmptyAcrossTheMiddle)
{
    // A long axis: nine lines up each ramp, the flat middle spanned by the
    // two lines at the ramps' ends.
    const std::vector<qreal> longAxis = RoundedGlow::gridLines(400, 40);
    ASSERT_EQ(longAxis.size(), 18u);
    EXPECT_EQ(longAxis.front(), 0);
    EXPECT_EQ(longAxis[8], 40);
    EXPECT_EQ(longAxis[9], 360);
    EXPECT_EQ(longAxis.back(), 400);

    // A short axis peaks at its middle, once.
    const std::vector<qreal> shortAxis = RoundedGlow::gridLines(50, 40);
    EXPECT_EQ(std::count(shortAxis.begin(), shortAxis.end(), 25.0), 1);
    EXPECT_EQ(shortAxis.back(), 50);

    // No ramp at all: the two ends.
    EXPECT_EQ(RoundedGlow::gridLines(30, 0), (std::vector<qreal>{0, 30}));

    for (const auto &lines : {longAxis, shortAxis})
        EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end())
                    && std::adjacent_find(lines.begin(), lines.end()) == lines.end());
}

TEST(RoundedGlow, MeshCarriesTheGlowInPremultipliedColours)
{
    PaintedGlow glow;
    glow.shapeAsCard(QColor(200, 100, 0, 128));

    const std::unique_ptr<QSGNode> node = glow.paint();
    ASSERT_TRUE(node);
    const QSGGeometry *geometry = static_cast<QSGGeometryNode *>(node.get())->geometry();
    ASSERT_GT(geometry->vertexCount(), 4);
    EXPECT_EQ(geometry->indexCount() % 3, 0);

    const auto *points = geometry->vertexDataAsColoredPoint2D();
    QRectF bounds;
    for (int i = 0; i < geometry->vertexCount(); ++i) {
        const auto &p = points[i];
        bounds |= QRectF(p.x, p.y, 0.001, 0.001);
        const qreal alpha = 128 / 255.0 * card.at(p.x, p.y);
        EXPECT_NEAR(p.a, alpha * 255, 0.5);
        EXPECT_NEAR(p.r, 200 * alpha, 0.5);
        EXPECT_NEAR(p.g, 100 * alpha, 0.5);
        EXPECT_EQ(p.b, 0);
    }
    EXPECT_NEAR(bounds.left(), -28, 0.01);
    EXPECT_NEAR(bounds.right(), 328, 0.01);
    const quint16 *indices = geometry->indexDataAsUShort();
    for (int i = 0; i < geometry->indexCount(); ++i)
        EXPECT_LT(indices[i], geometry->vertexCount());
}

TEST(RoundedGlow, NothingIsDrawnForAClearColourOrNoSize)
{
    PaintedGlow clear;
    clear.setSize({100, 40});
    clear.setGlowRadius(6);
    clear.setColor(Qt::transparent);
    EXPECT_FALSE(clear.paint());

    PaintedGlow empty;
    empty.setGlowRadius(6);
    empty.setColor(Qt::black);
    EXPECT_FALSE(empty.paint());
}

TEST(RoundedGlow, TheOccludedInteriorIsLeftOutAndTheRestDrawnAsBefore)
{
    const auto triangles = [](const QSGGeometry *geometry) {
        std::vector<QPolygonF> out;
        const auto *points = geometry->vertexDataAsColoredPoint2D();
        const quint16 *indices = geometry->indexDataAsUShort();
        for (int i = 0; i + 2 < geometry->indexCount(); i += 3) {
            QPolygonF triangle;
            for (int k = 0; k < 3; ++k)
                triangle << QPointF(points[indices[i + k]].x, points[indices[i + k]].y);
            out.push_back(triangle);
        }
        return out;
    };
    const auto area = [](const std::vector<QPolygonF> &all) {
        qreal sum = 0;
        for (const QPolygonF &t : all)
            sum +=
                std::abs((t[1].x() - t[0].x()) * (t[2].y() - t[0].y()) - (t[2].x() - t[0].x()) * (t[1].y() - t[0].y()))
                / 2;
        return sum;
    };

    PaintedGlow whole, hollow;
    for (PaintedGlow *glow : {&whole, &hollow}) {
        glow->shapeAsCard(QColor(0, 0, 0, 40));
    }
    // The card's body over its shadow, offset 3 down as a palette's layer is.
    const QRectF covered(6, 3, 288, 74);
    hollow.setOccludedRect(covered);
    const std::unique_ptr<QSGNode> wholeNode = whole.paint(), hollowNode = hollow.paint();
    const auto wholeTriangles = triangles(static_cast<QSGGeometryNode *>(wholeNode.get())->geometry());
    const auto hollowTriangles = triangles(static_cast<QSGGeometryNode *>(hollowNode.get())->geometry());

    for (const QPolygonF &t : hollowTriangles) {
        const QPointF centre = (t[0] + t[1] + t[2]) / 3;
        EXPECT_FALSE(covered.contains(centre) && covered.contains(t.boundingRect())) << "a triangle under the body";
    }
    // The grid is cut along the covered part's edges, so all of that part
    // is left out, and little else (the cuts can split off a clear sliver
    // of the faint outer edge).
    const qreal extentArea = (300 + 2 * 28) * (80 + 2 * 28);
    const qreal coveredArea = covered.width() * covered.height();
    EXPECT_LE(area(wholeTriangles), extentArea + 1);
    EXPECT_LE(area(hollowTriangles), area(wholeTriangles) - coveredArea + 1) << "all of the covered part is left out";
    EXPECT_GT(area(hollowTriangles), area(wholeTriangles) - coveredArea - 0.01 * extentArea) << "and little else";
    // The strength at each drawn vertex is still the glow's own.
    const QSGGeometry *geometry = static_cast<QSGGeometryNode *>(hollowNode.get())->geometry();
    const auto *points = geometry->vertexDataAsColoredPoint2D();
    for (int i = 0; i < geometry->vertexCount(); ++i)
        EXPECT_NEAR(points[i].a, 40 * card.at(points[i].x, points[i].y), 0.5);
}

TEST(RoundedGlow, WhereTheColourRoundsToNothingNothingIsDrawn)
{
    // A palette's faintest shadow: its outer edge is below one step of an
    // 8-bit colour, and blending it would change no pixel.
    PaintedGlow faint;
    faint.shapeAsCard(QColor(0x1A, 0x22, 0x38, 0x04));
    const std::unique_ptr<QSGNode> node = faint.paint();
    ASSERT_TRUE(node);
    const QSGGeometry *geometry = static_cast<QSGGeometryNode *>(node.get())->geometry();
    const auto *points = geometry->vertexDataAsColoredPoint2D();
    const quint16 *indices = geometry->indexDataAsUShort();
    ASSERT_GT(geometry->indexCount(), 0);
    // Every cell drawn (two triangles, six indices) has colour at one of
    // its corners at least.
    int clearCells = 0;
    for (int i = 0; i + 5 < geometry->indexCount(); i += 6) {
        bool clear = true;
        for (int k = 0; k < 6; ++k)
            clear = clear && points[indices[i + k]].a == 0;
        clearCells += clear ? 1 : 0;
    }
    EXPECT_EQ(clearCells, 0);
    // And the faint edge is really left out: less is drawn than the extent.
    qreal drawn = 0;
    for (int i = 0; i + 2 < geometry->indexCount(); i += 3) {
        const auto &a = points[indices[i]], &b = points[indices[i + 1]], &c = points[indices[i + 2]];
        drawn += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    EXPECT_LT(drawn, 0.9 * (300 + 2 * 28) * (80 + 2 * 28));
}

// What a cached picture of the glow must cover: exactly what its mesh draws.
TEST(RoundedGlow, PaintedRectBoundsWhatTheMeshDraws)
{
    const QRectF extent = RoundedGlow::extent(card.size, card.radius, card.corner);
    QRectF previous(QPointF(0, 0), card.size);
    for (const int alpha : {0x04, 0x08, 0x40, 0xff}) {
        PaintedGlow glow;
        glow.shapeAsCard(QColor(0x1A, 0x22, 0x38, alpha));
        glow.setOccludedRect(QRectF(10, 10, 280, 60));
        const std::unique_ptr<QSGNode> node = glow.paint();
        ASSERT_TRUE(node);
        const QSGGeometry *geometry = static_cast<QSGGeometryNode *>(node.get())->geometry();
        const auto *points = geometry->vertexDataAsColoredPoint2D();
        const quint16 *indices = geometry->indexDataAsUShort();
        QRectF drawn;
        for (int i = 0; i < geometry->indexCount(); ++i)
            drawn |= QRectF(points[indices[i]].x, points[indices[i]].y, 0.001, 0.001);
        const QRectF painted = glow.paintedRect();
        EXPECT_NEAR(painted.left(), drawn.left(), 0.01) << alpha;
        EXPECT_NEAR(painted.top(), drawn.top(), 0.01) << alpha;
        EXPECT_NEAR(painted.right(), drawn.right(), 0.01) << alpha;
        EXPECT_NEAR(painted.bottom(), drawn.bottom(), 0.01) << alpha;
        EXPECT_TRUE(extent.contains(painted)) << alpha;
        EXPECT_TRUE(painted.contains(previous)) << "a stronger colour reaches as far at least";
        previous = painted;
    }
    EXPECT_LT(previous.width(), extent.width()) << "where even a full colour rounds to nothing, nothing is drawn";

    PaintedGlow clear;
    clear.setSize(card.size);
    clear.setGlowRadius(card.radius);
    clear.setColor(Qt::transparent);
    EXPECT_TRUE(clear.paintedRect().isEmpty());
}
