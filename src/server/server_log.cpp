#include "server/server_log.h"

#include <QByteArray>

#include <cstdio>

namespace korvanta::server {

namespace {

QByteArray logValue(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    bool plain = !utf8.isEmpty();
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '\\' || c == 0x7f)
            plain = false;
    }
    if (plain)
        return utf8;
    QByteArray quoted = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            quoted += '\\', quoted += c;
        else if (byte < 0x20 || byte == 0x7f)
            quoted += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
        else
            quoted += c;
    }
    return quoted + '"';
}

} // namespace

void writeLogLine(std::initializer_list<std::pair<const char *, QString>> fields)
{
    QByteArray line;
    for (const auto &[key, value] : fields) {
        if (!line.isEmpty())
            line += ' ';
        line += key;
        line += '=';
        line += logValue(value);
    }
    line += '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace korvanta::server
