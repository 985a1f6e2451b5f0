/*
 * Orders releases by version text first and build number second. Each text is reduced to a list of
 * numbers, and the lists are compared from the left until one pair differs.
 */
#include "version/app_version.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace korvanta {

namespace {

QList<qint64> versionNumbers(const QString &text)
{
    static const QRegularExpression leadingV(QStringLiteral("^[vV]"));
    static const QRegularExpression suffix(QStringLiteral("[+\\-]"));
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));

    QString core = text.trimmed();
    core.remove(leadingV);
    // Keeps what stands before the first "+" or "-": "v1.4.3-beta+5" becomes "1.4.3", then 1, 4,
    // 3.
    core = core.section(suffix, 0, 0);
    QList<qint64> numbers;
    for (const QString &piece : core.split(u'.')) {
        const QRegularExpressionMatch match = digits.match(piece);
        // A run too long for 64 bits saturates rather than wrapping to a
        // smaller number.
        bool ok = false;
        // Only the first run of digits in a piece counts, so "3rc2" gives 3.
        const qint64 value = match.hasMatch() ? match.captured().toLongLong(&ok) : 0;
        numbers.append(match.hasMatch() && !ok ? std::numeric_limits<qint64>::max() : value);
    }
    return numbers;
}

} // namespace

int compareVersions(const QString &a, const QString &b)
{
    const QList<qint64> left = versionNumbers(a);
    const QList<qint64> right = versionNumbers(b);
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        // The shorter list is padded with zeros, which makes "1.4" equal to "1.4.0".
        const qint64 x = left.value(i, 0);
        const qint64 y = right.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool AppVersion::isOlderThan(const QString &otherVersion, qint64 otherBuild) const
{
    // The other release goes first, so 1 means it is higher. From 1.4.3 build 7, 1.4.3 build 8 is
    // newer but 1.4.2 build 9 is not.
    const int c = compareVersions(otherVersion, version);
    return c == 1 || (c == 0 && otherBuild > build);
}

} // namespace korvanta
