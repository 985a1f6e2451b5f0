#pragma once

#include "models/clock.h"
#include "nlp/parse_reminder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace korvanta {

class HomeScreenModel;
class KorvantaAppState;
class UiFeedback;

/// The composer: one line of free text parsed on every change into a live
/// preview of title and due time, and the create that hands it to the
/// controller.
///
/// The composer text and the open flag belong to the home screen
/// (HomeScreenModel); this model reads and writes them there, and keeps what
/// only the composer needs: the parse, the second text that supplies a
/// missing title, the creation feedback (success flash, created counter,
/// created banner) and the fresh ids of just-created cards.
///
/// Whatever the text holds, nothing here throws: the preview shows what the
/// parser made of it, and a create stores exactly that title and due time.
class ComposerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application module")

    /// The home screen's composer text, passed through.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    /// The home screen's composer-open flag, passed through.
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    /// The field asking what to remind about, used only when the text holds
    /// a time but no title.
    Q_PROPERTY(QString secondText READ secondText WRITE setSecondText NOTIFY secondTextChanged)

    // --- the live preview -----------------------------------------------------
    /// The text parsed into a title and a due time.
    Q_PROPERTY(bool hasParse READ hasParse NOTIFY previewChanged)
    /// The parsed title, or "What to remind about?" when it is empty.
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY previewChanged)
    /// The due time as a card writes it ("today at 09:00").
    Q_PROPERTY(QString dueLabel READ dueLabel NOTIFY previewChanged)
    /// The time left ("in 25 min").
    Q_PROPERTY(QString relativeText READ relativeText NOTIFY previewChanged)
    /// A line that repeats: its rule in words and its first occurrence
    /// ("Every Monday, 09:00 — first: Mon, 15 March"), shown with the
    /// repeat glyph; empty for a one-off.
    Q_PROPERTY(QString recurrenceText READ recurrenceText NOTIFY previewChanged)
    /// A non-blank text with no usable time: created that many minutes from
    /// now (`defaultNoTimeMinutes`), titled with the whole text.
    Q_PROPERTY(bool noTime READ noTime NOTIFY previewChanged)
    /// The parse found a time but no title; the second text supplies it.
    /// The preview's title is then the muted placeholder.
    Q_PROPERTY(bool missingTitle READ missingTitle NOTIFY previewChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY previewChanged)
    /// "Create", or with no time "Create · In 15 min".
    Q_PROPERTY(QString createLabel READ createLabel NOTIFY previewChanged)

    // --- texts in the current language ---------------------------------------
    /// The input line's hint; the longer example only on a first start with
    /// nothing stored.
    Q_PROPERTY(QString hintText READ hintText NOTIFY hintTextChanged)
    /// "⏱ " and the no-time hint with the configured minutes.
    Q_PROPERTY(QString noTimeText READ noTimeText NOTIFY stringsChanged)
    /// By name: newReminder, collapse, create, openFullScreen,
    /// presetsCaption, whatToRemind.
    Q_PROPERTY(QVariantMap strings READ strings NOTIFY stringsChanged)
    /// The fourteen quick presets, in order.
    Q_PROPERTY(QStringList presets READ presets NOTIFY stringsChanged)
    /// The three sample prompts of the empty list, with their quotation marks.
    Q_PROPERTY(QStringList samplePrompts READ samplePrompts NOTIFY stringsChanged)

    // --- creation feedback ------------------------------------------------------
    Q_PROPERTY(bool successFlash READ successFlash NOTIFY successFlashChanged)
    /// Grows by one with every create; keys the burst and the banner so
    /// that each create replays them.
    Q_PROPERTY(int createdCounter READ createdCounter NOTIFY createdCounterChanged)
    Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY bannerChanged)
    Q_PROPERTY(qint64 bannerDueAt READ bannerDueAt NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY bannerChanged)
    /// The banner's due time as a card writes it, fixed at the create.
    Q_PROPERTY(QString bannerDueLabel READ bannerDueLabel NOTIFY bannerChanged)
    /// Ids of just-created cards, highlighted for a moment.
    Q_PROPERTY(QVariantList freshIds READ freshIdList NOTIFY freshIdsChanged)
    /// The first frame is on screen; the card's entrance starts then.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    /// How long each piece of creation feedback lasts; shorter in tests.
    struct Timing
    {
        std::chrono::milliseconds successFlash{900};
        std::chrono::milliseconds createdBanner{5'000};
        std::chrono::milliseconds fresh{1'800};
    };

    ComposerModel(KorvantaAppState *app, HomeScreenModel *screen, UiFeedback *feedback, Clock clock,
                  QObject *parent = nullptr);
    ComposerModel(KorvantaAppState *app, HomeScreenModel *screen, UiFeedback *feedback, Clock clock, Timing timing,
                  QObject *parent = nullptr);
    ~ComposerModel() override;

    QString text() const;
    bool open() const;
    QString secondText() const { return _secondText; }
    void setSecondText(const QString &text);

    bool hasParse() const { return _parse.has_value(); }
    /// The last parse; nothing when the text is blank or holds no usable time.
    const std::optional<ParsedReminder> &parse() const { return _parse; }
    QString previewTitle() const { return _previewTitle; }
    QString dueLabel() const { return _dueLabel; }
    QString relativeText() const { return _relativeText; }
    QString recurrenceText() const { return _recurrenceText; }
    bool noTime() const;
    bool missingTitle() const { return _parse && _parse->text.isEmpty(); }
    bool canCreate() const;
    QString createLabel() const;

    QString hintText() const { return _hintText; }
    QString noTimeText() const { return _noTimeText; }
    QVariantMap strings() const { return _strings; }
    QStringList presets() const { return _presets; }
    /// The fourteen quick presets in `lang`, in order; the reschedule
    /// dialog offers the same phrases as its hint.
    static QStringList quickPresets(AppLang lang);
    QStringList samplePrompts() const { return _samplePrompts; }

    bool successFlash() const { return _successFlash; }
    int createdCounter() const { return _createdCounter; }
    bool bannerShown() const { return _banner.has_value(); }
    qint64 bannerDueAt() const { return _banner ? _banner->dueAt : 0; }
    QString bannerTitle() const { return _banner ? _banner->title : QString(); }
    QString bannerDueLabel() const { return _banner ? _banner->dueLabel : QString(); }
    QVariantList freshIdList() const;
    Q_INVOKABLE bool isFresh(qint64 id) const { return _freshIds.contains(id); }
    const QList<qint64> &freshIds() const { return _freshIds; }
    bool ready() const { return _ready; }

    /// A change the user made in the composer field, with the cursor where
    /// it was left. Every "--" becomes "—"; the text is stored and the
    /// cursor position that keeps it after what was typed is returned (the
    /// end when `cursor` is 0 or beyond the end and a dash was folded).
    Q_INVOKABLE int applyEdit(const QString &text, int cursor);
    /// Opens the full-height form and focuses the text.
    Q_INVOKABLE void openDraft();
    Q_INVOKABLE void closeDraft();
    /// Empties the text and the second text and focuses the text.
    Q_INVOKABLE void clear();
    /// The created banner's close cross: the banner goes at once.
    Q_INVOKABLE void dismissBanner();
    /// Appends preset `index` to the trimmed text (or starts a blank one
    /// with it, followed by a space); cursor to the end, focus the text.
    /// An index out of range does nothing.
    Q_INVOKABLE void applyPreset(int index);
    /// Puts sample prompt `index` into the composer without its quotation
    /// marks; cursor to the end, focus the text.
    Q_INVOKABLE void applySample(int index);
    /// Parses the text again: after every change, the periodic refresh, and
    /// a change of language or morning hour.
    Q_INVOKABLE void recomputeParse();
    /// Creates the reminder the preview shows. False when nothing can be
    /// created, or the store refused it — then the text stays as it was.
    Q_INVOKABLE bool handleCreate();
    /// The first frame has been drawn.
    Q_INVOKABLE void markReady();

signals:
    void textChanged();
    void openChanged();
    void secondTextChanged();
    void previewChanged();
    void hintTextChanged();
    void stringsChanged();
    void successFlashChanged();
    void createdCounterChanged();
    void bannerChanged();
    void freshIdsChanged();
    void readyChanged();

private:
    struct Banner
    {
        qint64 dueAt = 0;
        QString title;
        QString dueLabel;
    };

    void setComposerText(const QString &text);
    void focusText();
    void cursorToEnd();
    void updatePreview();
    void updateStrings();
    void updateHint();
    void onSettingsChanged();
    void onListsChanged();
    /// Marks the ids that appeared since the create as fresh and scrolls to
    /// the first of them.
    void collectNewIds();

    QPointer<KorvantaAppState> _app;
    QPointer<HomeScreenModel> _screen;
    QPointer<UiFeedback> _feedback;
    Clock _clock;
    Timing _timing;

    QString _secondText;
    std::optional<ParsedReminder> _parse;
    QString _previewTitle;
    QString _dueLabel;
    QString _relativeText;
    QString _recurrenceText;
    bool _lastHasParse = false;
    bool _lastNoTime = false;
    bool _lastMissingTitle = false;
    bool _lastCanCreate = false;
    QString _lastCreateLabel;
    int _parsedMorningHour = -1;
    AppLang _parsedLang = AppLang::ru;

    QString _hintText;
    QString _noTimeText;
    QVariantMap _strings;
    QStringList _presets;
    QStringList _samplePrompts;

    bool _successFlash = false;
    int _createdCounter = 0;
    std::optional<Banner> _banner;
    std::optional<QSet<qint64>> _preCreateIds;
    bool _collectQueued = false;
    QList<qint64> _freshIds;
    bool _ready = false;
    QTimer _flashTimer;
    QTimer _bannerTimer;
};

} // namespace korvanta
