#pragma once

#include "app/theme/korvanta_palette.h"

#include <QColor>
#include <QObject>
#include <QVariantAnimation>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace korvanta {

/// The one theme of the interface, reached from QML as the singleton `Theme`.
///
/// It turns the chosen visual style and brightness mode (and, in "system"
/// mode, the desktop's light/dark preference) into the palette in force, and
/// moves to a new palette over 200 ms with `KorvantaPalette::lerp`, so a
/// change of style or brightness restyles the whole interface smoothly:
/// colours move continuously, the font family switches half-way, gradients
/// and shadows at once.
///
/// Every palette role is a property of its own (all notified together), so
/// QML writes `Theme.accent` and nothing in QML holds a colour of its own.
class KorvantaTheme : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(korvanta::KorvantaPalette palette READ palette NOTIFY paletteChanged)
    Q_PROPERTY(QColor background READ background NOTIFY paletteChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY paletteChanged)
    Q_PROPERTY(QColor surfaceMuted READ surfaceMuted NOTIFY paletteChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY paletteChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY paletteChanged)
    Q_PROPERTY(QColor danger READ danger NOTIFY paletteChanged)
    Q_PROPERTY(QColor success READ success NOTIFY paletteChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY paletteChanged)
    Q_PROPERTY(QColor border READ border NOTIFY paletteChanged)
    Q_PROPERTY(QColor divider READ divider NOTIFY paletteChanged)
    Q_PROPERTY(QVariantMap accentGradient READ accentGradient NOTIFY paletteChanged)
    Q_PROPERTY(QVariantMap backgroundGradient READ backgroundGradient NOTIFY paletteChanged)
    Q_PROPERTY(qreal radiusLarge READ radiusLarge NOTIFY paletteChanged)
    Q_PROPERTY(qreal radiusSmall READ radiusSmall NOTIFY paletteChanged)
    Q_PROPERTY(qreal borderWidth READ borderWidth NOTIFY paletteChanged)
    /// The palette's family, or the platform's default font when it has none.
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY paletteChanged)
    Q_PROPERTY(QString style READ styleName NOTIFY paletteChanged)
    Q_PROPERTY(QVariantList shadowSoft READ shadowSoft NOTIFY paletteChanged)
    Q_PROPERTY(QVariantList shadowRaised READ shadowRaised NOTIFY paletteChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY paletteChanged)
    Q_PROPERTY(QColor tooltipBackground READ tooltipBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor tooltipText READ tooltipText NOTIFY paletteChanged)
    Q_PROPERTY(QColor snackBarBackground READ snackBarBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY paletteChanged)
    Q_PROPERTY(QColor textSecondaryReadable READ textSecondaryReadable NOTIFY paletteChanged)
    /// The icon font every glyph of the interface is drawn with.
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    Q_PROPERTY(QString visualStyle READ visualStyle WRITE setVisualStyle NOTIFY inputsChanged)
    Q_PROPERTY(QString brightnessMode READ brightnessMode WRITE setBrightnessMode NOTIFY inputsChanged)
    Q_PROPERTY(bool systemPrefersDark READ systemPrefersDark WRITE setSystemPrefersDark NOTIFY inputsChanged)

public:
    /// A palette change takes this long to complete.
    static constexpr int transitionMs = 200;

    /// No default argument on purpose: QML would then construct a theme of
    /// its own instead of asking create() for the shared one.
    explicit KorvantaTheme(QObject *parent);

    /// The QML singleton: the instance the module entry (or a test) set, or
    /// a theme of the engine's own in the classic light palette.
    static KorvantaTheme *create(QQmlEngine *engine, QJSEngine *scriptEngine);
    /// Makes `theme` the one QML gets; it stays owned by the caller.
    static void setInstance(KorvantaTheme *theme);

    const KorvantaPalette &palette() const { return _current; }
    /// The palette the theme is moving to (equal to palette() when at rest).
    const KorvantaPalette &target() const { return _to; }

    QColor background() const { return _current.background; }
    QColor surface() const { return _current.surface; }
    QColor surfaceMuted() const { return _current.surfaceMuted; }
    QColor textPrimary() const { return _current.textPrimary; }
    QColor textSecondary() const { return _current.textSecondary; }
    QColor accent() const { return _current.accent; }
    QColor danger() const { return _current.danger; }
    QColor success() const { return _current.success; }
    QColor warning() const { return _current.warning; }
    QColor border() const { return _current.border; }
    QColor divider() const { return _current.divider; }
    QVariantMap accentGradient() const { return gradientMap(_current.accentGradient); }
    QVariantMap backgroundGradient() const { return gradientMap(_current.backgroundGradient); }
    qreal radiusLarge() const { return _current.radiusLarge; }
    qreal radiusSmall() const { return _current.radiusSmall; }
    qreal borderWidth() const { return _current.borderWidth; }
    QString fontFamily() const;
    QString styleName() const;
    QVariantList shadowSoft() const { return shadowList(_current.shadowSoft); }
    QVariantList shadowRaised() const { return shadowList(_current.shadowRaised); }
    bool isDark() const { return _current.isDark(); }
    QColor tooltipBackground() const { return _current.tooltipBackground(); }
    QColor tooltipText() const { return _current.tooltipText(); }
    QColor snackBarBackground() const { return _current.snackBarBackground(); }
    QColor onAccent() const { return _current.onAccent(); }
    QColor textSecondaryReadable() const { return _current.textSecondaryReadable(); }
    QString iconFontFamily() const { return QStringLiteral("Material Icons"); }

    QString visualStyle() const;
    void setVisualStyle(const QString &style);
    QString brightnessMode() const;
    void setBrightnessMode(const QString &mode);
    bool systemPrefersDark() const { return _systemDark; }
    void setSystemPrefersDark(bool dark);

    /// The colours a style swatch shows: `background`, `accent`, `border`
    /// and the accent gradient's `first` and `second` of `style`'s palette.
    Q_INVOKABLE QVariantMap swatch(const QString &style, bool dark) const;

    /// `text` as rich text in which every emoji is drawn from the colour
    /// emoji font at the surrounding text's size, and everything else is
    /// escaped to be drawn as written. For the interface's own labels; a
    /// desktop font with a plain glyph for an emoji (☀, ⌨) would otherwise
    /// draw it as a small monochrome symbol.
    Q_INVOKABLE QString withColourEmoji(const QString &text) const;

    /// Ends a transition in progress at its target at once; start-up calls
    /// it so the first frame does not fade in from the default palette.
    void settle();

    /// The transition, exposed so tests can step it by hand.
    QVariantAnimation &transition() { return _transition; }

signals:
    void paletteChanged();
    void inputsChanged();

private:
    static QVariantMap gradientMap(const KorvantaGradient &gradient);
    static QVariantList shadowList(const QList<KorvantaShadow> &shadows);
    void retarget();
    void show(const KorvantaPalette &palette);

    AppVisualStyle _style = AppVisualStyle::classic;
    AppBrightnessMode _mode = AppBrightnessMode::system;
    bool _systemDark = false;
    KorvantaPalette _from;
    KorvantaPalette _to;
    KorvantaPalette _current;
    QVariantAnimation _transition;
};

} // namespace korvanta
