#pragma once

#include "app/screen/reminder_filter_model.h"
#include "models/clock.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QKeyEvent;
class QQuickWindow;

namespace korvanta {

class KorvantaAppState;

/// Which list the home screen shows.
enum class HomeTab { active, completed, trash };

/// The state of the home screen that exists only on screen — the tab, the
/// search, the expanded card, the text being composed, the reveal token —
/// and the frame's logic: keyboard handling and typing forward, Escape's
/// steps back, the search filter, reveal requests, the status line's counts
/// and the texts of the frame in the current language.
///
/// QML binds to it and sends user intent back; everything that changes
/// stored data goes to the controller.
class HomeScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application module")
    Q_PROPERTY(QString tab READ tabName NOTIFY tabChanged)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchOpenChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    /// The reminder whose card shows its action row; 0 for none.
    Q_PROPERTY(qint64 expandedCardId READ expandedCardId WRITE setExpandedCardId NOTIFY expandedCardIdChanged)
    Q_PROPERTY(QString composerText READ composerText WRITE setComposerText NOTIFY composerTextChanged)
    Q_PROPERTY(bool composerOpen READ composerOpen WRITE setComposerOpen NOTIFY composerOpenChanged)
    /// The collapsed composer's height, as last reported while closed.
    Q_PROPERTY(qreal composerHeight READ composerHeight NOTIFY composerHeightChanged)
    /// A dialog, menu or other page covers the screen: keys are not taken.
    Q_PROPERTY(bool overlayOpen READ overlayOpen WRITE setOverlayOpen NOTIFY overlayOpenChanged)
    Q_PROPERTY(bool typingForward READ typingForward NOTIFY typingForwardChanged)
    Q_PROPERTY(int revealToken READ revealToken NOTIFY revealTokenChanged)
    /// The window has drawn its first frame.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    /// The screen's window is shown. Relative times and the status line are
    /// kept current only then: hidden in the tray, or started in the
    /// background without a window, the screen does no work of its own.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(korvanta::ReminderFilterModel *activeList READ activeList CONSTANT)
    Q_PROPERTY(korvanta::ReminderFilterModel *completedList READ completedList CONSTANT)
    Q_PROPERTY(korvanta::ReminderFilterModel *trashList READ trashList CONSTANT)
    Q_PROPERTY(korvanta::ReminderFilterModel *notesList READ notesList CONSTANT)
    Q_PROPERTY(int overdueCount READ overdueCount NOTIFY statusChanged)
    Q_PROPERTY(int todayCount READ todayCount NOTIFY statusChanged)
    Q_PROPERTY(int laterCount READ laterCount NOTIFY statusChanged)
    Q_PROPERTY(QString statusTooltip READ statusTooltip NOTIFY statusChanged)
    /// Every text of the frame in the current language, by name: title,
    /// activeTab, completedTab, trashTooltip, searchHint, close, search, clear, styleTooltip,
    /// brightnessTooltip, settingsTooltip, syncTooltip, styleClassic,
    /// styleEditorial, styleCyberMono, brightnessSystem, brightnessLight,
    /// brightnessDark.
    Q_PROPERTY(QVariantMap strings READ strings NOTIFY stringsChanged)
    /// The toast shown now: {seq, icon, text, tone}; empty when none. A new
    /// one replaces the old at once (a new seq), and each lasts 1700 ms.
    Q_PROPERTY(QVariantMap toast READ toast NOTIFY toastChanged)

public:
    /// How long a toast stays.
    static constexpr int toastMs = 1700;

    /// Relative times change by the minute: while shown, the screen is
    /// brought up to date at the start of every minute of the clock (and at
    /// once when it is shown again).
    static constexpr std::chrono::milliseconds refreshPeriod = std::chrono::minutes(1);

    HomeScreenModel(KorvantaAppState *app, Clock clock, QObject *parent = nullptr);
    ~HomeScreenModel() override;

    HomeTab tab() const { return _tab; }
    QString tabName() const;
    bool searchOpen() const { return _searchOpen; }
    QString searchText() const { return _searchText; }
    void setSearchText(const QString &text);
    qint64 expandedCardId() const { return _expandedCardId; }
    void setExpandedCardId(qint64 id);
    QString composerText() const { return _composerText; }
    void setComposerText(const QString &text);
    bool composerOpen() const { return _composerOpen; }
    void setComposerOpen(bool open);
    qreal composerHeight() const { return _composerHeight; }
    bool overlayOpen() const { return _overlayOpen; }
    void setOverlayOpen(bool open);
    bool typingForward() const { return _typingForward; }
    int revealToken() const { return _revealToken; }
    bool ready() const { return _ready; }
    bool shown() const { return _shown; }
    ReminderFilterModel *activeList() { return &_activeList; }
    ReminderFilterModel *completedList() { return &_completedList; }
    ReminderFilterModel *trashList() { return &_trashList; }
    ReminderFilterModel *notesList() { return &_notesList; }
    int overdueCount() const { return _overdue; }
    int todayCount() const { return _today; }
    int laterCount() const { return _later; }
    QString statusTooltip() const { return _statusTooltip; }
    QVariantMap strings() const { return _strings; }
    QVariantMap toast() const { return _toast; }

    /// Takes the keys of `window` for the whole screen: shortcuts, Escape
    /// and typing forward. Frames of the window pace the typing forward, and
    /// its being shown or hidden starts and stops the refreshes.
    void attachWindow(QQuickWindow *window);
    /// Tests shorten the period of the refreshes; they stay aligned to its
    /// multiples on the clock.
    void setRefreshPeriod(std::chrono::milliseconds period);

    /// Shows "active", "completed" or "trash" (anything else: "active").
    Q_INVOKABLE void selectTab(const QString &tab);
    /// The trash button: to the trash, or back to the active list from it;
    /// collapses the expanded card either way.
    Q_INVOKABLE void toggleTrash();
    /// The search button: opens the search; the field is focused after the
    /// next frame.
    Q_INVOKABLE void openSearch();
    /// The close button: empties and closes the search, focuses the composer.
    Q_INVOKABLE void closeSearch();
    /// Ctrl+F.
    Q_INVOKABLE void toggleSearch();
    Q_INVOKABLE void collapseCard();
    /// Escape: closes the composer, else the search, else collapses the
    /// expanded card, else empties the composer text on the active tab or
    /// returns to it from another; false when there was nothing to do.
    Q_INVOKABLE bool goBack();
    /// The collapsed composer reports its height after a layout; ignored
    /// while the composer is open so nothing above it moves.
    Q_INVOKABLE void reportComposerHeight(qreal height);
    /// The first frame is on screen: a reveal request that came earlier is
    /// handled now.
    Q_INVOKABLE void markReady();
    /// Whether a scroll started with `token` may still act.
    Q_INVOKABLE bool isTokenCurrent(int token) const { return token == _revealToken; }
    /// Starts a scroll to `id` with a new token (for creations and reveals).
    Q_INVOKABLE int requestScroll(qint64 id, bool minimal);
    /// Brings relative times and the status line up to date; the sections
    /// and the composer follow `refreshed`.
    Q_INVOKABLE void refresh();
    /// `_showToast`: `tone` names the palette colour ("accent", "success",
    /// "danger").
    Q_INVOKABLE void showToast(const QString &icon, const QString &text, const QString &tone);

    /// A key event of the window. True when the screen took it.
    bool handleKeyEvent(QKeyEvent *event);
    /// Shows reminder `id` in its list: the reveal request of a tray entry
    /// or a notification. An id in no list changes nothing.
    void revealReminder(qint64 id);

signals:
    void tabChanged();
    void searchOpenChanged();
    void searchTextChanged();
    void expandedCardIdChanged();
    void composerTextChanged();
    void composerOpenChanged();
    void composerHeightChanged();
    void overlayOpenChanged();
    void typingForwardChanged();
    void revealTokenChanged();
    void readyChanged();
    void shownChanged();
    void statusChanged();
    void stringsChanged();
    void toastChanged();
    /// Give the keyboard focus to the composer's text field.
    void focusComposerRequested();
    /// Give the keyboard focus to the search field (sent after a frame).
    void focusSearchRequested();
    /// Put the composer's cursor at the end of its text.
    void composerCursorToEndRequested();
    /// Ctrl+N or the tray's quick add: open the composer.
    void openComposerRequested();
    /// Bring reminder `id`'s card into view; stop when `token` is stale.
    void scrollToReminderRequested(qint64 id, int token, bool minimal);
    /// The clock moved on while the screen is shown (or `refresh` was
    /// called): what shows the time left is brought up to date.
    void refreshed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleKeyDown(QKeyEvent *event);
    bool handleShortcut(QKeyEvent *event);
    bool focusInTextField() const;
    void startTypingForward();
    /// Runs `action` once the window has drawn its next frame.
    void afterNextFrame(std::function<void()> action);
    void setTab(HomeTab tab);
    void setSearchOpen(bool open);
    void setTypingForward(bool on);
    void setShown(bool shown);
    /// Arms the refresh for the next multiple of the period on the clock.
    void scheduleRefresh();
    void bumpToken();
    void updateStatus();
    void updateStrings();

    QPointer<KorvantaAppState> _app;
    Clock _clock;
    QPointer<QQuickWindow> _window;
    HomeTab _tab = HomeTab::active;
    bool _searchOpen = false;
    QString _searchText;
    qint64 _expandedCardId = 0;
    QString _composerText;
    bool _composerOpen = false;
    qreal _composerHeight = 60;
    bool _overlayOpen = false;
    bool _typingForward = false;
    bool _ready = false;
    bool _shown = false;
    int _revealToken = 0;
    QSet<quint32> _pressedKeys;
    ReminderFilterModel _activeList;
    ReminderFilterModel _completedList;
    ReminderFilterModel _trashList;
    ReminderFilterModel _notesList;
    int _overdue = 0;
    int _today = 0;
    int _later = 0;
    QString _statusTooltip;
    QVariantMap _strings;
    QTimer _refreshTimer;
    std::chrono::milliseconds _refreshPeriod = refreshPeriod;
    QMetaObject::Connection _windowShown;
    QVariantMap _toast;
    int _toastSeq = 0;
    QTimer _toastTimer;
};

} // namespace korvanta
