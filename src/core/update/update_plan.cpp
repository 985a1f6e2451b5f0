/*
 * Passes the plan between two processes as a small JSON file: save() writes four keys, and load()
 * rejects a missing key, a number below 1, a relative path or a malformed hash, while the work
 * directory is not stored but taken from load()'s argument.
 */
#include "update/update_plan.h"

#include "update/exact_json.h"
#include "update/update_exception.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace korvanta {

void WindowsUpdatePlan::save(const FileSystem &fileSystem) const
{
    // Written by hand so the keys keep their documented order.
    const auto text = [](const QString &value) {
        // QJsonDocument does the quoting and escaping: abc becomes {"v":"abc"}, mid(5) drops the
        // first five characters and chopped(1) the closing brace, leaving "abc" with its quotes.
        return QJsonDocument(QJsonObject{{QStringLiteral("v"), value}})
            .toJson(QJsonDocument::Compact)
            .mid(5)
            .chopped(1);
    };
    QByteArray json = "{\"application\":" + text(applicationDirectory)
                      + ",\"parentPid\":" + QByteArray::number(parentPid) + ",\"build\":" + QByteArray::number(build)
                      + ",\"originalHash\":" + text(originalHash) + "}\n";
    fileSystem.writeFlushed(QDir(workDirectory).filePath(QStringLiteral("plan.json")), json);
}

WindowsUpdatePlan WindowsUpdatePlan::load(const QString &workDirectory)
{
    static const QRegularExpression digest(QStringLiteral("^[a-f0-9]{64}$"));
    QFile file(QDir(workDirectory).filePath(QStringLiteral("plan.json")));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("plan.json cannot be read");
    // At most 65536 bytes are read; anything beyond that never reaches the parser.
    const QByteArray bytes = file.read(64 * 1024);
    const ExactJson plan = ExactJson::parse(bytes);
    const auto text = [&plan](QStringView key) {
        const ExactJson *value = plan.member(key);
        if (!value || !value->isString())
            throw std::runtime_error("plan.json lacks " + key.toString().toStdString());
        return value->string();
    };
    const auto integer = [&plan](QStringView key) {
        const ExactJson *value = plan.member(key);
        const std::optional<qint64> number = value ? value->integer() : std::nullopt;
        // Zero is refused as well, so a plan saved with its default parentPid or build cannot be
        // loaded.
        if (!number || *number <= 0)
            throw std::runtime_error("plan.json lacks " + key.toString().toStdString());
        return *number;
    };
    WindowsUpdatePlan result{QDir(workDirectory).absolutePath(), text(u"application"), integer(u"parentPid"),
                             integer(u"build"), text(u"originalHash")};
    if (!QDir::isAbsolutePath(result.applicationDirectory) || !digest.match(result.originalHash).hasMatch())
        throw std::runtime_error("plan.json is malformed");
    return result;
}

} // namespace korvanta
