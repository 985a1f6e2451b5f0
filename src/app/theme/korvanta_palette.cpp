/*
 * Builds the six fixed palettes, selects one by style and brightness, blends two of them for an
 * animation, and derives the colours that depend on contrast. The file-local helpers turn hex
 * literals into colours, gradients and shadow layers, and the same few functions for channels and
 * luminance serve both the blending and the contrast tests. Each fixed palette is a static built
 * on first use and handed out by const reference, so callers share one object. Derived colours are
 * worked out from the fields on each call, so they also hold for a blended palette. The font
 * substitutions at the end use the same family names as the palettes and must stay in step with
 * them.
 */
#include "app/theme/korvanta_palette.h"

#include <QFont>

#include <algorithm>
#include <cmath>

namespace korvanta {

namespace {

// `fromRgba` keeps the top byte as alpha, which the translucent outlines and shadows need; the
// QColor constructor taking a QRgb would make them opaque. 0x14000000 is black at 20/255, about 8
// %.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

using Direction = KorvantaGradient::Direction;

KorvantaGradient gradient(QRgb first, QRgb second, Direction direction)
{
    return {.first = argb(first), .second = argb(second), .direction = direction};
}

KorvantaShadow shadow(QRgb color, qreal offsetY, qreal blur)
{
    return {.color = argb(color), .offsetX = 0, .offsetY = offsetY, .blur = blur};
}

// Rounds to the nearest step and clamps, so a `t` outside 0…1 still gives a valid channel: 10 to
// 20 at 0.25 is 12.5, hence 13; 200 to 255 at 1.2 is 266, hence 255. `t` must be a number, which
// `lerp` checks first.
int lerpChannel(int from, int to, double t)
{
    return std::clamp(static_cast<int>(std::lround(from + (to - from) * t)), 0, 255);
}

// Blends the four 8-bit channels separately, alpha included and without premultiplying.
QColor lerpColor(const QColor &from, const QColor &to, double t)
{
    const QRgb a = from.rgba();
    const QRgb b = to.rgba();
    return QColor(lerpChannel(qRed(a), qRed(b), t), lerpChannel(qGreen(a), qGreen(b), t),
                  lerpChannel(qBlue(a), qBlue(b), t), lerpChannel(qAlpha(a), qAlpha(b), t));
}

// Unlike the channels this is not clamped, so a `t` beyond 0…1 goes past the end values. The six
// palettes all keep the default radii and outline width, so between them the result does not move.
qreal lerpReal(qreal from, qreal to, double t)
{
    return from + (to - from) * t;
}

// sRGB channel to linear light, as the WCAG contrast formulas define it.
double linearChannel(int channel)
{
    const double c = channel / 255.0;
    // Channels up to 10 take the linear branch (10/255 ≈ 0.0392), 11 and above the power curve.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. `rgb()` drops the alpha: a
// translucent colour is measured as if it were opaque.
double relativeLuminance(const QColor &color)
{
    const QRgb rgb = color.rgb();
    return 0.2126 * linearChannel(qRed(rgb)) + 0.7152 * linearChannel(qGreen(rgb)) + 0.0722 * linearChannel(qBlue(rgb));
}

} // namespace

// The radii and the outline width are not named here or in the other five palettes, so they take
// the defaults of the struct. Designated initialisers must follow the order in which the fields
// are declared.
const KorvantaPalette &KorvantaPalette::classicLight()
{
    static const KorvantaPalette palette{
        .background = argb(0xFFF5F6FC),
        .surface = argb(0xFFFFFFFF),
        .surfaceMuted = argb(0xFFEEF1F9),
        .textPrimary = argb(0xFF1E212D),
        .textSecondary = argb(0xFF82899C),
        .accent = argb(0xFF5568E8),
        .danger = argb(0xFFFF3B30),
        .success = argb(0xFF34C759),
        .warning = argb(0xFFFF9500),
        .border = argb(0x14000000),
        .divider = argb(0x0A000000),
        .accentGradient = gradient(0xFF4C6EF5, 0xFF705CF6, Direction::topLeftToBottomRight),
        .backgroundGradient = gradient(0xFFF3F5FD, 0xFFF6F3FD, Direction::topToBottom),
        .fontFamily = {},
        .style = AppVisualStyle::classic,
        .shadowSoft = {shadow(0x081A2238, 3, 12), shadow(0x041A2238, 1, 3)},
        .shadowRaised = {shadow(0x141A2238, 6, 24), shadow(0x061A2238, 2, 6)},
    };
    return palette;
}

// Outlines are translucent white here, since black ones would vanish on the dark surfaces. The
// soft shadow is one layer at alpha 0x33 (20 %) where the light palette uses two far fainter ones.
const KorvantaPalette &KorvantaPalette::classicDark()
{
    static const KorvantaPalette palette{
        .background = argb(0xFF121422),
        .surface = argb(0xFF1B1E2E),
        .surfaceMuted = argb(0xFF24273C),
        .textPrimary = argb(0xFFF2F4FA),
        .textSecondary = argb(0xFF8F96A9),
        .accent = argb(0xFF6B7BFF),
        .danger = argb(0xFFFF453A),
        .success = argb(0xFF30D158),
        .warning = argb(0xFFFF9F0A),
        .border = argb(0x1CFFFFFF),
        .divider = argb(0x10FFFFFF),
        .accentGradient = gradient(0xFF4A67F0, 0xFF795DE8, Direction::topLeftToBottomRight),
        .backgroundGradient = gradient(0xFF101322, 0xFF161226, Direction::topToBottom),
        .fontFamily = {},
        .style = AppVisualStyle::classic,
        .shadowSoft = {shadow(0x33000000, 4, 14)},
        .shadowRaised = {shadow(0x55000000, 8, 28)},
    };
    return palette;
}

const KorvantaPalette &KorvantaPalette::editorialLight()
{
    static const KorvantaPalette palette{
        .background = argb(0xFFFAF5EC),
        .surface = argb(0xFFFFFDF9),
        .surfaceMuted = argb(0xFFF3EADD),
        .textPrimary = argb(0xFF2A211B),
        .textSecondary = argb(0xFF85725F),
        .accent = argb(0xFFC0532D),
        .danger = argb(0xFFC6393B),
        .success = argb(0xFF3B8A5A),
        .warning = argb(0xFFD97706),
        .border = argb(0x1F7A5C45),
        .divider = argb(0x127A5C45),
        .accentGradient = gradient(0xFFC0532D, 0xFFE39343, Direction::topLeftToBottomRight),
        .backgroundGradient = gradient(0xFFFCF8F1, 0xFFF6EEE2, Direction::topToBottom),
        .fontFamily = QStringLiteral("Georgia"),
        .style = AppVisualStyle::editorial,
        .shadowSoft = {shadow(0x0F5A3A22, 4, 14), shadow(0x065A3A22, 1, 3)},
        .shadowRaised = {shadow(0x1A5A3A22, 8, 26), shadow(0x085A3A22, 2, 6)},
    };
    return palette;
}

const KorvantaPalette &KorvantaPalette::editorialDark()
{
    static const KorvantaPalette palette{
        .background = argb(0xFF16120F),
        .surface = argb(0xFF221C17),
        .surfaceMuted = argb(0xFF2C241E),
        .textPrimary = argb(0xFFF5EDE2),
        .textSecondary = argb(0xFFA99683),
        .accent = argb(0xFFEC9058),
        .danger = argb(0xFFF07070),
        .success = argb(0xFF5CCB8A),
        .warning = argb(0xFFFBBF24),
        .border = argb(0x24E8C8A8),
        .divider = argb(0x14E8C8A8),
        .accentGradient = gradient(0xFFCB6136, 0xFFE9A04F, Direction::topLeftToBottomRight),
        .backgroundGradient = gradient(0xFF17130F, 0xFF1D1511, Direction::topToBottom),
        .fontFamily = QStringLiteral("Georgia"),
        .style = AppVisualStyle::editorial,
        .shadowSoft = {shadow(0x40000000, 4, 14)},
        .shadowRaised = {shadow(0x66000000, 8, 28)},
    };
    return palette;
}

const KorvantaPalette &KorvantaPalette::cyberMonoLight()
{
    static const KorvantaPalette palette{
        .background = argb(0xFFEFF4F6),
        .surface = argb(0xFFFFFFFF),
        .surfaceMuted = argb(0xFFE8F0F2),
        .textPrimary = argb(0xFF0E1A24),
        .textSecondary = argb(0xFF5E7183),
        .accent = argb(0xFF0B9C74),
        .danger = argb(0xFFDC2F45),
        .success = argb(0xFF0B9C74),
        .warning = argb(0xFFD97706),
        .border = argb(0x1C2B4A5E),
        .divider = argb(0x102B4A5E),
        .accentGradient = gradient(0xFF0BA37A, 0xFF0B8BD0, Direction::topLeftToBottomRight),
        .backgroundGradient = gradient(0xFFF0F5F8, 0xFFEAF5F1, Direction::topLeftToBottomRight),
        .fontFamily = QStringLiteral("Menlo"),
        .style = AppVisualStyle::cyberMono,
        .shadowSoft = {shadow(0x0C0E2A3A, 3, 12), shadow(0x060E2A3A, 1, 3)},
        .shadowRaised = {shadow(0x160E2A3A, 6, 24), shadow(0x080E2A3A, 2, 6)},
    };
    return palette;
}

// `success`, `border`, `divider` and the glow repeat the accent's RGB as literals, the last three
// with a lower alpha, so a new accent has to be entered in each of them.
const KorvantaPalette &KorvantaPalette::cyberMonoDark()
{
    static const KorvantaPalette palette{
        .background = argb(0xFF080D12),
        .surface = argb(0xFF0F1820),
        .surfaceMuted = argb(0xFF15222C),
        .textPrimary = argb(0xFFE3EDF2),
        .textSecondary = argb(0xFF7F95A6),
        .accent = argb(0xFF2DD4A2),
        .danger = argb(0xFFFF6B7D),
        .success = argb(0xFF2DD4A2),
        .warning = argb(0xFFFBBF24),
        .border = argb(0x262DD4A2),
        .divider = argb(0x142DD4A2),
        .accentGradient = gradient(0xFF10B98A, 0xFF0EA5E9, Direction::topLeftToBottomRight),
        .backgroundGradient = gradient(0xFF070C11, 0xFF07141A, Direction::topLeftToBottomRight),
        .fontFamily = QStringLiteral("Menlo"),
        .style = AppVisualStyle::cyberMono,
        .shadowSoft = {shadow(0x4D000000, 4, 14)},
        // The second layer is a glow in the accent colour, not a shadow.
        .shadowRaised = {shadow(0x70000000, 8, 28), shadow(0x142DD4A2, 0, 18)},
    };
    return palette;
}

const KorvantaPalette &KorvantaPalette::forStyle(AppVisualStyle style, bool dark)
{
    switch (style) {
    case AppVisualStyle::cyberMono: return dark ? cyberMonoDark() : cyberMonoLight();
    case AppVisualStyle::editorial: return dark ? editorialDark() : editorialLight();
    // Classic leaves the switch and shares the final return with values outside the enumeration.
    // Without a `default` label the compiler can warn when a new style has no case.
    case AppVisualStyle::classic: break;
    }
    return dark ? classicDark() : classicLight();
}

const KorvantaPalette &KorvantaPalette::fallback()
{
    return classicLight();
}

KorvantaPalette KorvantaPalette::lerp(const KorvantaPalette &other, double t) const
{
    // A fraction that is not a number has no point between the two palettes;
    // the animation is then taken as finished rather than drawing garbage.
    if (std::isnan(t))
        return other;
    const bool switched = t >= 0.5;
    // A field added to the palette needs a line here too, or it falls back to its default value
    // while the animation runs. Because gradients and shadows are already the target's, the result
    // at t = 0 can differ from this palette.
    return {
        .background = lerpColor(background, other.background, t),
        .surface = lerpColor(surface, other.surface, t),
        .surfaceMuted = lerpColor(surfaceMuted, other.surfaceMuted, t),
        .textPrimary = lerpColor(textPrimary, other.textPrimary, t),
        .textSecondary = lerpColor(textSecondary, other.textSecondary, t),
        .accent = lerpColor(accent, other.accent, t),
        .danger = lerpColor(danger, other.danger, t),
        .success = lerpColor(success, other.success, t),
        .warning = lerpColor(warning, other.warning, t),
        .border = lerpColor(border, other.border, t),
        .divider = lerpColor(divider, other.divider, t),
        .accentGradient = other.accentGradient,
        .backgroundGradient = other.backgroundGradient,
        .radiusLarge = lerpReal(radiusLarge, other.radiusLarge, t),
        .radiusSmall = lerpReal(radiusSmall, other.radiusSmall, t),
        .borderWidth = lerpReal(borderWidth, other.borderWidth, t),
        .fontFamily = switched ? other.fontFamily : fontFamily,
        .style = switched ? other.style : style,
        .shadowSoft = other.shadowSoft,
        .shadowRaised = other.shadowRaised,
    };
}

KorvantaPalette KorvantaPalette::lerp(const QVariant &other, double t) const
{
    // The cast below is valid only for exactly this type, so the check must come first. An empty
    // variant has no matching type and also ends here. The dereferenced argument then selects the
    // palette overload, not this one again.
    if (other.metaType() != QMetaType::fromType<KorvantaPalette>())
        return *this;
    return lerp(*static_cast<const KorvantaPalette *>(other.constData()), t);
}

bool KorvantaPalette::isDark() const
{
    // Luminance is linear light, so the limit lies well above middle grey: a grey of 187 still
    // counts as dark, 188 as light.
    return relativeLuminance(background) < 0.5;
}

QColor KorvantaPalette::tooltipBackground() const
{
    return isDark() ? argb(0xF0E9ECF4) : argb(0xEE1E2130);
}

QColor KorvantaPalette::tooltipText() const
{
    return isDark() ? argb(0xFF15171F) : argb(0xFFFFFFFF);
}

QColor KorvantaPalette::snackBarBackground() const
{
    return isDark() ? surfaceMuted : argb(0xFF1E2130);
}

QColor KorvantaPalette::onAccent() const
{
    // Above this luminance black text contrasts more than white does.
    constexpr double whiteAndBlackEqual = 0.179;
    // The limit is where both contrasts meet: 1.05 / (L + 0.05) = (L + 0.05) / 0.05 gives L ≈
    // 0.179, with about 4.58:1 for either. The classic light accent, at about 0.177, only just
    // gets white; a slightly lighter one would switch the label to `textPrimary`.
    if (relativeLuminance(accent) < whiteAndBlackEqual)
        return argb(0xFFFFFFFF);
    return isDark() ? background : textPrimary;
}

QColor KorvantaPalette::textSecondaryReadable() const
{
    constexpr double wanted = 4.5;
    // Ordering the two luminances makes the ratio independent of which colour is the text, so it
    // serves light and dark palettes alike. It runs from 1 for equal colours to 21 for black on
    // white.
    const auto contrast = [](const QColor &a, const QColor &b) {
        const double la = relativeLuminance(a);
        const double lb = relativeLuminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // The smallest of the three ratios decides, so the text passes only if it reads on the least
    // favourable fill.
    const auto readable = [&](const QColor &text) {
        return std::min({contrast(text, surfaceMuted), contrast(text, surface), contrast(text, background)}) >= wanted;
    };
    // Small steps keep the hue of the secondary text as far as it can.
    constexpr int steps = 40;
    for (int step = 0; step < steps; ++step) {
        // Step 0 is `textSecondary` unchanged, and each further step moves 2.5 % toward
        // `textPrimary`. The conversion to double matters: integer division would give 0 at every
        // step.
        const QColor candidate = lerpColor(textSecondary, textPrimary, double(step) / steps);
        if (readable(candidate))
            return candidate;
    }
    // Reached when even step 39, at 97.5 %, falls short; `textPrimary` is then returned without a
    // test of its own.
    return textPrimary;
}

void installFontSubstitutions()
{
    // The table belongs to the whole process, not to one font or window. The keys must equal the
    // `fontFamily` strings of the cyberMono and editorial palettes; a family renamed there alone
    // loses its substitute.
    QFont::insertSubstitution(QStringLiteral("Menlo"), QStringLiteral("DejaVu Sans Mono"));
    QFont::insertSubstitution(QStringLiteral("Georgia"), QStringLiteral("DejaVu Serif"));
}

} // namespace korvanta
