// The toast document and the activation arguments, a pure function of the
// notification, checked on every platform (the WinRT calls that show it run
// only on Windows itself).
#include "platform/windows/toast_xml.h"

#include "app/desktop_doubles.h"
#include "support/await_task.h"

#include <QDomDocument>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

NotificationRequest reminder()
{
    return {
        .id = 42,
        .title = QStringLiteral("Call <mom> & \"dad\""),
        .body = QStringLiteral("from the chat\ntoday at 09:00"),
        .payload = QStringLiteral("42"),
        .buttons = {{QStringLiteral("Done"), QStringLiteral("ACTION_DONE")},
                    {QStringLiteral("+10 min"), QStringLiteral("ACTION_SNOOZE_10M")},
                    {QStringLiteral("+1 h"), QStringLiteral("ACTION_SNOOZE_1H")}},
        .playSound = true,
    };
}

QDomDocument parsed(const QString &xml)
{
    QDomDocument document;
    EXPECT_TRUE(document.setContent(xml)) << xml.toStdString();
    return document;
}

TEST(ToastXml, TheGenericTemplateWithTitleBodyLaunchAndButtons)
{
    const QDomDocument document = parsed(toastXml(reminder()));
    const QDomElement toast = document.documentElement();
    EXPECT_EQ(toast.tagName(), QStringLiteral("toast"));
    EXPECT_EQ(parseToastArgument(toast.attribute(QStringLiteral("launch"))).payload, QStringLiteral("42"));
    EXPECT_FALSE(parseToastArgument(toast.attribute(QStringLiteral("launch"))).actionId.has_value());

    const QDomElement binding = toast.firstChildElement(QStringLiteral("visual")).firstChildElement();
    EXPECT_EQ(binding.attribute(QStringLiteral("template")), QStringLiteral("ToastGeneric"));
    const QDomNodeList texts = binding.elementsByTagName(QStringLiteral("text"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0).toElement().text(), QStringLiteral("Call <mom> & \"dad\""));
    EXPECT_EQ(texts.at(1).toElement().text(), QStringLiteral("from the chat\ntoday at 09:00"));

    const QDomNodeList actions = toast.elementsByTagName(QStringLiteral("action"));
    ASSERT_EQ(actions.size(), 3);
    const char *ids[] = {"ACTION_DONE", "ACTION_SNOOZE_10M", "ACTION_SNOOZE_1H"};
    const char *labels[] = {"Done", "+10 min", "+1 h"};
    for (int i = 0; i < 3; ++i) {
        const QDomElement action = actions.at(i).toElement();
        EXPECT_EQ(action.attribute(QStringLiteral("content")), QString::fromUtf8(labels[i]));
        EXPECT_EQ(action.attribute(QStringLiteral("activationType")), QStringLiteral("foreground"));
        const NotificationResponse response = parseToastArgument(action.attribute(QStringLiteral("arguments")));
        EXPECT_EQ(response.actionId, QString::fromLatin1(ids[i]));
        EXPECT_EQ(response.payload, QStringLiteral("42"));
    }
    for (const char *absent : {"scenario", "duration"})
        EXPECT_FALSE(toast.hasAttribute(QString::fromLatin1(absent))) << absent;
}

TEST(ToastXml, TheAudioNamesTheReminderSoundOrTheDefaultSilenced)
{
    struct Case
    {
        bool playSound;
        const char *source;
        const char *silent;
    };
    for (const Case c : {Case{true, "ms-winsoundevent:Notification.Reminder", "false"},
                         Case{false, "ms-winsoundevent:Notification.Default", "true"}}) {
        NotificationRequest request = reminder();
        request.playSound = c.playSound;
        const QDomElement audio =
            parsed(toastXml(request)).documentElement().firstChildElement(QStringLiteral("audio"));
        EXPECT_EQ(audio.attribute(QStringLiteral("src")), QString::fromLatin1(c.source));
        EXPECT_EQ(audio.attribute(QStringLiteral("silent")), QString::fromLatin1(c.silent));
        EXPECT_EQ(audio.attribute(QStringLiteral("loop")), QStringLiteral("false"));
    }
}

TEST(ToastXml, ArgumentsCarryAnyTextAndOthersAreOnlyAPayload)
{
    const QString odd = QStringLiteral("a&b=c d%e+ф");
    const NotificationResponse both = parseToastArgument(toastArgument(odd, odd));
    EXPECT_EQ(both.actionId, odd);
    EXPECT_EQ(both.payload, odd);
    // What another program (or an older toast) might hand over.
    const NotificationResponse foreign = parseToastArgument(QStringLiteral("42"));
    EXPECT_FALSE(foreign.actionId.has_value());
    EXPECT_EQ(foreign.payload, QStringLiteral("42"));
}

// Windows hands the activator only the clicked element's argument; read
// back, it must reach the controller as the same click would on Linux.
TEST(ToastXml, EachClickReachesTheControllerThroughTheBridge)
{
    const QDomElement toast = parsed(toastXml(reminder())).documentElement();
    QStringList clicks{toast.attribute(QStringLiteral("launch"))};
    const QDomNodeList actions = toast.elementsByTagName(QStringLiteral("action"));
    for (int i = 0; i < actions.size(); ++i)
        clicks << actions.at(i).toElement().attribute(QStringLiteral("arguments"));

    testing::RecordingDesktop desktop;
    auto window = std::make_shared<testing::RecordingWindow>();
    desktop.windows->current = window;
    QStringList calls;
    DesktopBridge bridge(
        *desktop.shell,
        {.onReminderAction =
             [&](qint64 id, const QString &action) { calls << QStringLiteral("action %1 %2").arg(id).arg(action); },
         .onOpenReminder = [&](qint64 id) { calls << QStringLiteral("open %1").arg(id); }});
    ASSERT_TRUE(testing::await(bridge.requestNotificationPermission()));
    for (const QString &click : clicks)
        desktop.notifications->handler(parseToastArgument(click));

    EXPECT_EQ(calls, (QStringList{"open 42", "action 42 ACTION_DONE", "action 42 ACTION_SNOOZE_10M",
                                  "action 42 ACTION_SNOOZE_1H"}));
    EXPECT_EQ(window->calls, (QStringList{"show", "focus"})) << "only the body click brings the window forward";
}

} // namespace
} // namespace korvanta
