#pragma once

#include "models/enums.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

namespace korvanta {

/// A two-colour linear gradient of the theme: `first` at the start of
/// `direction`, `second` at its end.
struct KorvantaGradient
{
    Q_GADGET
    Q_PROPERTY(QColor first MEMBER first CONSTANT)
    Q_PROPERTY(QColor second MEMBER second CONSTANT)
    Q_PROPERTY(Direction direction MEMBER direction CONSTANT)

public:
    enum class Direction { topToBottom, topLeftToBottomRight };
    Q_ENUM(Direction)

    QColor first;
    QColor second;
    Direction direction = Direction::topToBottom;

    bool operator==(const KorvantaGradient &) const = default;
};

/// One layer of an elevation: a blurred copy of the element's shape in
/// `color`, moved by the offsets. Spread is always 0.
struct KorvantaShadow
{
    Q_GADGET
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(qreal offsetX MEMBER offsetX CONSTANT)
    Q_PROPERTY(qreal offsetY MEMBER offsetY CONSTANT)
    Q_PROPERTY(qreal blur MEMBER blur CONSTANT)

public:
    QColor color;
    qreal offsetX = 0;
    qreal offsetY = 0;
    qreal blur = 0;

    bool operator==(const KorvantaShadow &) const = default;
};

/// Every colour, radius, outline width, shadow and font family the interface
/// draws with. Six fixed palettes exist, one per visual style and brightness;
/// screens read the one of the theme in force and never fixed colours, so a
/// change of style or brightness restyles everything at once. A value type:
/// copies are cheap and equal palettes compare equal.
struct KorvantaPalette
{
    Q_GADGET
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor surfaceMuted MEMBER surfaceMuted CONSTANT)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor danger MEMBER danger CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor warning MEMBER warning CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(QColor divider MEMBER divider CONSTANT)
    Q_PROPERTY(korvanta::KorvantaGradient accentGradient MEMBER accentGradient CONSTANT)
    Q_PROPERTY(korvanta::KorvantaGradient backgroundGradient MEMBER backgroundGradient CONSTANT)
    Q_PROPERTY(qreal radiusLarge MEMBER radiusLarge CONSTANT)
    Q_PROPERTY(qreal radiusSmall MEMBER radiusSmall CONSTANT)
    Q_PROPERTY(qreal borderWidth MEMBER borderWidth CONSTANT)
    Q_PROPERTY(QString fontFamily MEMBER fontFamily CONSTANT)
    Q_PROPERTY(korvanta::AppVisualStyle style MEMBER style CONSTANT)
    Q_PROPERTY(QList<korvanta::KorvantaShadow> shadowSoft MEMBER shadowSoft CONSTANT)
    Q_PROPERTY(QList<korvanta::KorvantaShadow> shadowRaised MEMBER shadowRaised CONSTANT)
    Q_PROPERTY(bool isDark READ isDark CONSTANT)
    Q_PROPERTY(QColor tooltipBackground READ tooltipBackground CONSTANT)
    Q_PROPERTY(QColor tooltipText READ tooltipText CONSTANT)
    Q_PROPERTY(QColor snackBarBackground READ snackBarBackground CONSTANT)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor textSecondaryReadable READ textSecondaryReadable CONSTANT)

public:
    /// Window background, and the reference for every light/dark decision.
    QColor background;
    /// Cards, bars, fields, banners, toasts, dialogs and menus.
    QColor surface;
    /// Quieter fills: inputs, chips, the tab track, group boxes.
    QColor surfaceMuted;
    QColor textPrimary;
    QColor textSecondary;
    /// Focus, selection, links, progress, the cursor.
    QColor accent;
    QColor danger;
    QColor success;
    QColor warning;
    /// Hairline outlines, `borderWidth` wide.
    QColor border;
    /// Fainter outlines than `border`.
    QColor divider;
    KorvantaGradient accentGradient;
    KorvantaGradient backgroundGradient;
    qreal radiusLarge = 22;
    qreal radiusSmall = 14;
    qreal borderWidth = 1;
    /// The font family of the whole interface; empty for the platform's
    /// default font.
    QString fontFamily;
    AppVisualStyle style = AppVisualStyle::classic;
    /// Resting elevation: toolbar, tab switcher, banners.
    QList<KorvantaShadow> shadowSoft;
    /// Raised elevation: composer card, toast.
    QList<KorvantaShadow> shadowRaised;

    bool operator==(const KorvantaPalette &) const = default;

    static const KorvantaPalette &classicLight();
    static const KorvantaPalette &classicDark();
    static const KorvantaPalette &editorialLight();
    static const KorvantaPalette &editorialDark();
    static const KorvantaPalette &cyberMonoLight();
    static const KorvantaPalette &cyberMonoDark();

    /// The palette of `style` in the given brightness. A value outside the
    /// enumeration (a newer build's style read by an older one) gets the
    /// classic palette.
    static const KorvantaPalette &forStyle(AppVisualStyle style, bool dark);

    /// The palette of a place in the interface that has none attached: the
    /// classic light palette.
    static const KorvantaPalette &fallback();

    /// The palette a fraction `t` of the way from this one (t = 0) to `other`
    /// (t = 1), for the animation between two themes. Colours move linearly
    /// in ARGB and the radii and outline width linearly; the font family and
    /// style switch to `other`'s from t = 0.5 on. Gradients and shadows are
    /// always `other`'s: they cannot be blended and are drawn new at once.
    /// A fraction that is not a number gives `other` whole.
    Q_INVOKABLE korvanta::KorvantaPalette lerp(const korvanta::KorvantaPalette &other, double t) const;

    /// As above when `other` holds a KorvantaPalette; any other value (the
    /// toolkit animating an add-on of another kind, or nothing) gives this
    /// palette unchanged.
    KorvantaPalette lerp(const QVariant &other, double t) const;

    /// Whether the WCAG relative luminance of `background` (alpha ignored)
    /// is below 0.5.
    bool isDark() const;

    /// Tooltips contrast with the window: dark with white text over a light
    /// palette, light with near-black text over a dark one.
    QColor tooltipBackground() const;
    QColor tooltipText() const;

    /// Snack bars: `surfaceMuted` over a dark palette, a fixed near-black
    /// over a light one.
    QColor snackBarBackground() const;

    /// Labels and icons drawn on an `accent` fill: white on a dark accent,
    /// the palette's darkest colour (`background` of a dark palette,
    /// `textPrimary` of a light one) on a light accent, so that the label
    /// reads at 4.5:1 or better in every palette.
    QColor onAccent() const;

    /// Second-rank text that must read at 4.5:1 on the quieter fills (the
    /// settings' section headings, unselected segment labels and the
    /// second lines of switches): `textSecondary` moved toward
    /// `textPrimary` just far enough to reach 4.5:1 over `surfaceMuted`,
    /// `surface` and `background`; `textSecondary` itself where it does.
    QColor textSecondaryReadable() const;
};

/// Maps the palettes' font families onto fonts Debian ships: "Menlo" onto
/// DejaVu Sans Mono and "Georgia" onto DejaVu Serif. The palettes keep the
/// original names, so a system that has the real fonts uses them. Call once
/// the application object exists, before the first text is laid out.
void installFontSubstitutions();

} // namespace korvanta
