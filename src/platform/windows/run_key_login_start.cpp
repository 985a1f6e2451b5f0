#include "platform/windows/run_key_login_start.h"
#include "platform/windows/registry_value.h"
#include "platform/windows/win32_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <windows.h>

#include <optional>

namespace korvanta {

namespace {

/// One argument after the program's path as CommandLineToArgvW splits it back: quoted when it holds a
/// space, a tab or a quote (or is empty), backslashes doubled only before a
/// quote.
QString quoteArgument(const QString &argument)
{
    if (!argument.isEmpty() && !argument.contains(QRegularExpression(QStringLiteral("[ \t\"]"))))
        return argument;
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        out += QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out += QString(backslashes * 2, u'\\');
    return out + u'"';
}

[[noreturn]] void fail(const char *what, LSTATUS status)
{
    throw PlatformError(QStringLiteral("loginStart"),
                        QStringLiteral("cannot %1 the value %2 of HKEY_CURRENT_USER\\%3: %4")
                            .arg(QLatin1String(what), RunKeyLoginStart::valueName(), RunKeyLoginStart::keyPath(),
                                 win32ErrorText(status)));
}

std::optional<QString> readValue()
{
    return userRegistryString(RunKeyLoginStart::keyPath(), RunKeyLoginStart::valueName());
}

} // namespace

RunKeyLoginStart::RunKeyLoginStart(QStringList command) : _command(std::move(command)) {}

RunKeyLoginStart RunKeyLoginStart::forRunningProgram()
{
    return RunKeyLoginStart(
        {QDir::toNativeSeparators(QCoreApplication::applicationFilePath()), QStringLiteral("--background")});
}

QString RunKeyLoginStart::keyPath()
{
    return QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

QString RunKeyLoginStart::valueName()
{
    return QStringLiteral("Korvanta");
}

QString RunKeyLoginStart::commandLine() const
{
    // The program's path follows rules of its own: Windows takes everything
    // between the quotes as it is (a path holds no quote).
    QStringList quoted;
    for (const QString &argument : _command)
        quoted << (quoted.isEmpty() ? u'"' + argument + u'"' : quoteArgument(argument));
    return quoted.join(u' ');
}

bool RunKeyLoginStart::isEnabled() const
{
    return readValue().has_value();
}

void RunKeyLoginStart::setEnabled(bool on)
{
    const std::wstring key = keyPath().toStdWString();
    const std::wstring name = valueName().toStdWString();
    if (!on) {
        const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            fail("delete", status);
        return;
    }
    const QString data = commandLine();
    if (readValue() == data)
        return;
    const std::wstring text = data.toStdWString();
    const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), REG_SZ, text.c_str(),
                                           DWORD((text.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS)
        fail("write", status);
}

} // namespace korvanta
