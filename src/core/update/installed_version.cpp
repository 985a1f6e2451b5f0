#include "update/installed_version.h"

#include "korvanta/build_config.h"
#include "update/update_exception.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace korvanta {

QString builtVersionText()
{
    return QStringLiteral("%1+%2").arg(QString::fromUtf8(build::productVersion)).arg(build::buildNumber);
}

QString runningVersionText()
{
    return QCoreApplication::applicationVersion();
}

AppVersion parseInstalledVersion(const QString &text)
{
    static const QRegularExpression versionPattern(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"));
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));

    const qsizetype plus = text.indexOf(u'+');
    const QString version = plus < 0 ? text : text.left(plus);
    const QString buildText = plus < 0 ? QString() : text.mid(plus + 1).section(u'+', 0, 0);

    bool ok = false;
    const qint64 build = decimal.match(buildText).hasMatch() ? buildText.toLongLong(&ok) : 0;
    if (!ok || build <= 0 || !versionPattern.match(version).hasMatch())
        throw UpdateException(QStringLiteral("version"));
    return AppVersion{version, build};
}

QCoro::Task<AppVersion> readInstalledVersion(VersionSource source)
{
    co_return parseInstalledVersion(source ? source() : QString());
}

} // namespace korvanta
