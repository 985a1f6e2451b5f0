#include "app/screen/composer_model.h"

#include "app/app_controller.h"
#include "app/screen/home_screen_model.h"
#include "desktop/ui_feedback.h"
#include "i18n/app_strings.h"
#include "nlp/format_when.h"
#include "store/reminder_database.h"

#include <exception>

namespace korvanta {

namespace {

const QString twoHyphens = QStringLiteral("--");

QString removeQuotes(QString text)
{
    for (const QChar mark : {QChar(0x00AB), QChar(0x00BB), QChar(0x201C), QChar(0x201D)})
        text.remove(mark);
    return text;
}

struct Trio
{
    const char *ru;
    const char *en;
    const char *fr;
};

QString picked(const AppStrings &s, const Trio &texts)
{
    return s.pick(QString::fromUtf8(texts.ru), QString::fromUtf8(texts.en), QString::fromUtf8(texts.fr));
}

QStringList pickedAll(const AppStrings &s, std::initializer_list<Trio> list)
{
    QStringList out;
    for (const Trio &texts : list)
        out << picked(s, texts);
    return out;
}

constexpr Trio whatToRemind{"О чём напомнить?", "What to remind about?", "Que faut-il rappeler ?"};
constexpr Trio createWord{"Создать", "Create", "Créer"};

} // namespace

QStringList ComposerModel::quickPresets(AppLang lang)
{
    return pickedAll(AppStrings::of(lang), {
                                               {"через 15 минут", "in 15 minutes", "dans 15 minutes"},
                                               {"через 30 минут", "in 30 minutes", "dans 30 minutes"},
                                               {"через 1 час", "in 1 hour", "dans 1 heure"},
                                               {"через 2 часа", "in 2 hours", "dans 2 heures"},
                                               {"через 3 часа", "in 3 hours", "dans 3 heures"},
                                               {"сегодня вечером", "tonight at 7pm", "ce soir à 19h"},
                                               {"сегодня в 21:00", "tonight at 9pm", "ce soir à 21h"},
                                               {"завтра утром в 9", "tomorrow at 9am", "demain à 9h"},
                                               {"завтра в 13:00", "tomorrow at 1pm", "demain à 13h"},
                                               {"завтра вечером", "tomorrow evening", "demain soir"},
                                               {"послезавтра", "in 2 days", "après-demain"},
                                               {"в понедельник в 10:00", "on Monday at 10am", "lundi à 10h"},
                                               {"в пятницу", "on Friday", "vendredi"},
                                               {"через неделю", "in a week", "dans une semaine"},
                                           });
}

ComposerModel::ComposerModel(KorvantaAppState *app, HomeScreenModel *screen, UiFeedback *feedback, Clock clock,
                             QObject *parent)
    : ComposerModel(app, screen, feedback, std::move(clock), Timing{}, parent)
{}

ComposerModel::ComposerModel(KorvantaAppState *app, HomeScreenModel *screen, UiFeedback *feedback, Clock clock,
                             Timing timing, QObject *parent)
    : QObject(parent), _app(app), _screen(screen), _feedback(feedback), _clock(std::move(clock)), _timing(timing)
{
    _flashTimer.setSingleShot(true);
    _flashTimer.setInterval(_timing.successFlash);
    connect(&_flashTimer, &QTimer::timeout, this, [this] {
        _successFlash = false;
        emit successFlashChanged();
    });
    _bannerTimer.setSingleShot(true);
    _bannerTimer.setInterval(_timing.createdBanner);
    connect(&_bannerTimer, &QTimer::timeout, this, [this] {
        _banner.reset();
        emit bannerChanged();
    });

    if (_screen) {
        connect(_screen, &HomeScreenModel::composerTextChanged, this, [this] {
            emit textChanged();
            recomputeParse();
        });
        connect(_screen, &HomeScreenModel::composerOpenChanged, this, &ComposerModel::openChanged);
        connect(_screen, &HomeScreenModel::refreshed, this, &ComposerModel::recomputeParse);
    }
    if (_app) {
        connect(_app, &KorvantaAppState::settingsChanged, this, &ComposerModel::onSettingsChanged);
        connect(_app, &KorvantaAppState::showComposerHintChanged, this, &ComposerModel::updateHint);
        for (ReminderListModel *list :
             {_app->activeModel(), _app->completedModel(), _app->trashModel(), _app->notesModel()})
            connect(list, &ReminderListModel::countChanged, this, &ComposerModel::updateHint);
        // The ids a create brought are looked for once the reload has been
        // handed over completely, not in the middle of one list's update.
        for (ReminderListModel *list : {_app->activeModel(), _app->notesModel()}) {
            connect(list, &QAbstractItemModel::rowsInserted, this, &ComposerModel::onListsChanged);
            connect(list, &QAbstractItemModel::modelReset, this, &ComposerModel::onListsChanged);
        }
        _parsedLang = _app->settings().lang;
        _parsedMorningHour = _app->settings().defaultMorningHour;
    }
    updateStrings();
    updateHint();
    recomputeParse();
}

ComposerModel::~ComposerModel() = default;

QString ComposerModel::text() const
{
    return _screen ? _screen->composerText() : QString();
}

bool ComposerModel::open() const
{
    return _screen && _screen->composerOpen();
}

void ComposerModel::setSecondText(const QString &text)
{
    if (text == _secondText)
        return;
    _secondText = text;
    emit secondTextChanged();
    updatePreview();
}

bool ComposerModel::noTime() const
{
    return !_parse && !text().trimmed().isEmpty();
}

bool ComposerModel::canCreate() const
{
    if (text().trimmed().isEmpty())
        return false;
    return !_parse || !_parse->text.isEmpty() || !_secondText.trimmed().isEmpty();
}

QString ComposerModel::createLabel() const
{
    const AppLang lang = _app ? _app->settings().lang : AppLang::ru;
    const AppStrings s = AppStrings::of(lang);
    const QString word = picked(s, createWord);
    if (!noTime())
        return word;
    const int minutes = _app ? _app->settings().defaultNoTimeMinutes : 15;
    return word + QStringLiteral(" · ") + s.createInMinutes(minutes);
}

QVariantList ComposerModel::freshIdList() const
{
    QVariantList out;
    for (const qint64 id : _freshIds)
        out << id;
    return out;
}

int ComposerModel::applyEdit(const QString &text, int cursor)
{
    if (!text.contains(twoHyphens)) {
        setComposerText(text);
        return cursor;
    }
    const QString folded = foldDashes(text);
    const int position = cursor <= 0 || cursor > text.size() ? static_cast<int>(folded.size())
                                                             : static_cast<int>(foldDashes(text.left(cursor)).size());
    setComposerText(folded);
    return position;
}

void ComposerModel::openDraft()
{
    if (_screen)
        _screen->setComposerOpen(true);
    focusText();
}

void ComposerModel::closeDraft()
{
    if (_screen)
        _screen->setComposerOpen(false);
}

void ComposerModel::clear()
{
    setComposerText(QString());
    setSecondText(QString());
    focusText();
}

void ComposerModel::applyPreset(int index)
{
    if (index < 0 || index >= _presets.size())
        return;
    const QString current = text().trimmed();
    const QString chip = _presets.at(index);
    setComposerText(current.isEmpty() ? chip + u' ' : current + u' ' + chip);
    cursorToEnd();
    focusText();
}

void ComposerModel::applySample(int index)
{
    if (index < 0 || index >= _samplePrompts.size())
        return;
    setComposerText(removeQuotes(_samplePrompts.at(index)));
    cursorToEnd();
    focusText();
}

void ComposerModel::recomputeParse()
{
    const QString trimmed = text().trimmed();
    _parse.reset();
    if (!trimmed.isEmpty() && _app) {
        const AppSettings &settings = _app->settings();
        try {
            _parse = parseReminder(trimmed, settings.defaultMorningHour, settings.lang,
                                   QDateTime::fromMSecsSinceEpoch(_clock()));
        } catch (const std::exception &) {
            // A text the parser cannot read simply has no time: it is still
            // created, titled with the whole text.
            _parse.reset();
        }
    }
    updatePreview();
}

bool ComposerModel::handleCreate()
{
    if (!canCreate() || !_app || !_screen)
        return false;

    QString title;
    qint64 dueAt = 0;
    if (!_parse) {
        title = text().trimmed();
        dueAt = _clock() + qint64(_app->settings().defaultNoTimeMinutes) * 60'000;
    } else {
        title = _parse->text.isEmpty() ? _secondText.trimmed() : _parse->text;
        dueAt = _parse->due.toMSecsSinceEpoch();
    }

    QSet<qint64> before;
    for (ReminderListModel *list : {_app->activeModel(), _app->notesModel()}) {
        for (const Reminder &reminder : list->reminders())
            before.insert(reminder.id);
    }
    _preCreateIds = before;

    if (_feedback)
        _feedback->created();
    title = foldDashes(title);

    // The controller publishes a store failure instead of throwing; the
    // user's text is then kept so nothing typed is lost.
    bool failed = false;
    const QMetaObject::Connection watch =
        connect(_app, &KorvantaAppState::errorOccurred, this, [&failed](const QString &) { failed = true; });
    if (_parse && _parse->recurrence)
        _app->createSeries(dueAt, title, *_parse->recurrence);
    else
        _app->createReminder(dueAt, title);
    disconnect(watch);
    if (failed) {
        _preCreateIds.reset();
        return false;
    }

    _bannerTimer.stop();
    _flashTimer.start();

    const bool flashWasOn = std::exchange(_successFlash, true);
    ++_createdCounter;
    _banner = Banner{dueAt, title, formatDue(dueAt, _app->settings().lang, QDateTime::fromMSecsSinceEpoch(_clock()))};
    _secondText.clear();
    // Emptying the text parses it again, which leaves no parse.
    _screen->setComposerText(QString());
    _parse.reset();
    _screen->setComposerOpen(false);
    _screen->selectTab(QStringLiteral("active"));
    if (_screen->searchOpen() || !_screen->searchText().isEmpty())
        _screen->closeSearch();
    updatePreview();
    if (!flashWasOn)
        emit successFlashChanged();
    emit createdCounterChanged();
    emit secondTextChanged();
    emit bannerChanged();

    _bannerTimer.start();
    focusText();
    // The reload normally arrives inside the create; look at it now.
    onListsChanged();
    return true;
}

void ComposerModel::markReady()
{
    if (std::exchange(_ready, true))
        return;
    emit readyChanged();
}

void ComposerModel::setComposerText(const QString &text)
{
    if (_screen)
        _screen->setComposerText(text);
}

void ComposerModel::focusText()
{
    if (_screen)
        emit _screen->focusComposerRequested();
}

void ComposerModel::cursorToEnd()
{
    if (_screen)
        emit _screen->composerCursorToEndRequested();
}

void ComposerModel::updatePreview()
{
    QString title;
    QString due;
    QString relative;
    QString recurrence;
    if (_parse && _app) {
        const AppLang lang = _app->settings().lang;
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(_clock());
        title = _parse->text.isEmpty() ? picked(AppStrings::of(lang), whatToRemind) : _parse->text;
        due = formatDue(_parse->due.toMSecsSinceEpoch(), lang, now);
        relative = formatWhen(_parse->due, lang, now).relative;
        if (_parse->recurrence)
            recurrence =
                AppStrings::of(lang).recurrencePreview(*_parse->recurrence, _parse->due.toMSecsSinceEpoch(), now);
    }
    const bool noTimeNow = noTime();
    const bool missingNow = missingTitle();
    const bool canNow = canCreate();
    const QString labelNow = createLabel();
    // The parse may change to an equal one on every keystroke; the screen
    // only hears of a change it can see.
    if (title == _previewTitle && due == _dueLabel && relative == _relativeText && recurrence == _recurrenceText
        && noTimeNow == _lastNoTime && missingNow == _lastMissingTitle && canNow == _lastCanCreate
        && labelNow == _lastCreateLabel && _parse.has_value() == _lastHasParse)
        return;
    _lastHasParse = _parse.has_value();
    _previewTitle = title;
    _dueLabel = due;
    _relativeText = relative;
    _recurrenceText = recurrence;
    _lastNoTime = noTimeNow;
    _lastMissingTitle = missingNow;
    _lastCanCreate = canNow;
    _lastCreateLabel = labelNow;
    emit previewChanged();
}

void ComposerModel::dismissBanner()
{
    _bannerTimer.stop();
    if (!_banner)
        return;
    _banner.reset();
    emit bannerChanged();
}

void ComposerModel::updateStrings()
{
    const AppLang lang = _app ? _app->settings().lang : AppLang::ru;
    const AppStrings s = AppStrings::of(lang);
    const int minutes = _app ? _app->settings().defaultNoTimeMinutes : 15;
    const QVariantMap strings{
        {QStringLiteral("newReminder"), picked(s, {"Новое напоминание", "New reminder", "Nouveau rappel"})},
        {QStringLiteral("collapse"), picked(s, {"Свернуть", "Collapse", "Réduire"})},
        {QStringLiteral("clear"), picked(s, {"Очистить", "Clear", "Effacer"})},
        {QStringLiteral("create"), picked(s, createWord)},
        {QStringLiteral("openFullScreen"), picked(s, {"Развернуть на весь экран", "Open full screen", "Plein écran"})},
        {QStringLiteral("presetsCaption"),
         QStringLiteral("⚡ ") + picked(s, {"Быстрые варианты", "Quick presets", "Options rapides"})},
        {QStringLiteral("whatToRemind"), picked(s, whatToRemind)},
        {QStringLiteral("preview"), picked(s, {"Будет создано", "Will be created", "Sera créé"})},
        {QStringLiteral("bannerHeading"),
         picked(s, {"📝 Напоминание создано:", "📝 Reminder created:", "📝 Rappel créé :"})},
    };
    const QString noTimeText = QStringLiteral("⏱ ") + s.noTimeHint(minutes);
    const QStringList presets = quickPresets(lang);
    const QStringList samples =
        pickedAll(s, {
                         {"«завтра в 9 позвонить маме»", "“call mom tomorrow at 9”", "« appeler maman demain à 9 h »"},
                         {"«через 30 минут проверить почту»", "“check email in 30 minutes”",
                          "« vérifier les mails dans 30 minutes »"},
                         {"«в пятницу вечером отчёт»", "“report on Friday evening”", "« rapport vendredi soir »"},
                     });
    if (strings == _strings && noTimeText == _noTimeText && presets == _presets && samples == _samplePrompts)
        return;
    _strings = strings;
    _noTimeText = noTimeText;
    _presets = presets;
    _samplePrompts = samples;
    emit stringsChanged();
}

void ComposerModel::updateHint()
{
    const AppStrings s = AppStrings::of(_app ? _app->settings().lang : AppLang::ru);
    bool firstRun = false;
    if (_app && _app->showComposerHint()) {
        firstRun = true;
        for (ReminderListModel *list :
             {_app->activeModel(), _app->completedModel(), _app->trashModel(), _app->notesModel()})
            firstRun = firstRun && list->count() == 0;
    }
    const QString hint =
        firstRun ? picked(s, {"Что и когда? — «завтра в 9 позвонить маме»", "What and when? — “tomorrow at 9 call mom”",
                              "Quoi et quand ? — « demain à 9 heures appeler maman »"})
                 : picked(s, {"Что и когда?", "What and when?", "Quoi et quand ?"});
    if (hint == _hintText)
        return;
    _hintText = hint;
    emit hintTextChanged();
}

void ComposerModel::onSettingsChanged()
{
    updateStrings();
    updateHint();
    const AppSettings &settings = _app->settings();
    if (settings.lang != _parsedLang || settings.defaultMorningHour != _parsedMorningHour) {
        _parsedLang = settings.lang;
        _parsedMorningHour = settings.defaultMorningHour;
        recomputeParse();
    } else {
        // The no-time minutes show in the create button's label.
        updatePreview();
    }
}

void ComposerModel::onListsChanged()
{
    if (!_preCreateIds || _collectQueued)
        return;
    _collectQueued = true;
    QMetaObject::invokeMethod(this, &ComposerModel::collectNewIds, Qt::QueuedConnection);
}

void ComposerModel::collectNewIds()
{
    _collectQueued = false;
    if (!_preCreateIds || !_app || !_screen)
        return;
    QList<qint64> fresh;
    for (ReminderListModel *list : {_app->activeModel(), _app->notesModel()}) {
        for (const Reminder &reminder : list->reminders()) {
            if (!_preCreateIds->contains(reminder.id))
                fresh << reminder.id;
        }
    }
    if (fresh.isEmpty())
        return;
    _preCreateIds.reset();
    for (const qint64 id : fresh) {
        if (!_freshIds.contains(id))
            _freshIds << id;
    }
    emit freshIdsChanged();
    QTimer::singleShot(_timing.fresh, this, [this, fresh] {
        for (const qint64 id : fresh)
            _freshIds.removeOne(id);
        emit freshIdsChanged();
    });
    _screen->requestScroll(fresh.first(), true);
}

} // namespace korvanta
