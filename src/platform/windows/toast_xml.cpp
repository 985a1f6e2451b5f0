#include "platform/windows/toast_xml.h"

#include <QUrlQuery>

namespace korvanta {

namespace {

/// Text as XML character data and attribute values want it.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&apos;"));
}

} // namespace

ToastAudio toastAudio(bool playSound)
{
    return playSound ? ToastAudio{QStringLiteral("ms-winsoundevent:Notification.Reminder"), false}
                     : ToastAudio{QStringLiteral("ms-winsoundevent:Notification.Default"), true};
}

QString toastArgument(const QString &actionId, const QString &payload)
{
    QUrlQuery query;
    if (!actionId.isEmpty())
        query.addQueryItem(QStringLiteral("action"), QString::fromLatin1(QUrl::toPercentEncoding(actionId)));
    query.addQueryItem(QStringLiteral("payload"), QString::fromLatin1(QUrl::toPercentEncoding(payload)));
    return query.toString(QUrl::FullyEncoded);
}

NotificationResponse parseToastArgument(const QString &argument)
{
    const QUrlQuery query(argument);
    if (!query.hasQueryItem(QStringLiteral("payload")))
        return {std::nullopt, argument};
    NotificationResponse response;
    response.payload = query.queryItemValue(QStringLiteral("payload"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("action")))
        response.actionId = query.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
    return response;
}

QString toastXml(const NotificationRequest &request)
{
    const ToastAudio audio = toastAudio(request.playSound);
    QString xml = QStringLiteral("<toast launch=\"%1\"><visual><binding template=\"ToastGeneric\">"
                                 "<text>%2</text><text>%3</text></binding></visual>")
                      .arg(escaped(toastArgument({}, request.payload)), escaped(request.title), escaped(request.body));
    if (!request.buttons.isEmpty()) {
        xml += QStringLiteral("<actions>");
        for (const NotificationButton &button : request.buttons)
            xml += QStringLiteral("<action content=\"%1\" arguments=\"%2\" activationType=\"foreground\"/>")
                       .arg(escaped(button.label), escaped(toastArgument(button.actionId, request.payload)));
        xml += QStringLiteral("</actions>");
    }
    xml += QStringLiteral("<audio src=\"%1\" loop=\"false\" silent=\"%2\"/></toast>")
               .arg(escaped(audio.source), audio.silent ? QStringLiteral("true") : QStringLiteral("false"));
    return xml;
}

} // namespace korvanta
