// Start at login through the per-user Run value, in the real registry.
#include "platform/windows/run_key_login_start.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

namespace korvanta {
namespace {

std::optional<QString> runValue()
{
    wchar_t data[4096];
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Korvanta",
                     RRF_RT_REG_SZ, nullptr, data, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return QString::fromWCharArray(data);
}

/// The value's command line split the way Windows starts it.
QStringList splitCommandLine(const QString &line)
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(line.toStdWString().c_str(), &count);
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::fromWCharArray(arguments[i]);
    LocalFree(arguments);
    return out;
}

class RunKeyLoginStartTest : public ::testing::Test
{
protected:
    void SetUp() override { RunKeyLoginStart({}).setEnabled(false); }
    void TearDown() override { RunKeyLoginStart({}).setEnabled(false); }
};

TEST_F(RunKeyLoginStartTest, TheValueIsTheSwitch)
{
    RunKeyLoginStart start(
        {QStringLiteral("C:\\Program Files\\Korvanta\\korvanta.exe"), QStringLiteral("--background")});
    EXPECT_FALSE(start.isEnabled());
    start.setEnabled(true);
    EXPECT_TRUE(start.isEnabled());
    EXPECT_EQ(runValue(), QStringLiteral("\"C:\\Program Files\\Korvanta\\korvanta.exe\" --background"));
    // Turning it on again changes nothing; off removes the value, twice too.
    start.setEnabled(true);
    EXPECT_EQ(runValue(), start.commandLine());
    start.setEnabled(false);
    EXPECT_FALSE(start.isEnabled());
    EXPECT_EQ(runValue(), std::nullopt);
    EXPECT_NO_THROW(start.setEnabled(false));
}

TEST_F(RunKeyLoginStartTest, WindowsStartsThePathItWasGiven)
{
    const QStringList paths = {
        QStringLiteral("C:\\Korvanta\\korvanta.exe"),
        QStringLiteral("D:\\my apps\\Korvanta 2\\korvanta.exe"),
        QStringLiteral("E:\\Програмы\\Korvanta\\korvanta.exe"),
    };
    for (const QString &path : paths) {
        const QStringList command = {path, QStringLiteral("--background"), QStringLiteral("say \"hi\" \\")};
        RunKeyLoginStart start(command);
        start.setEnabled(true);
        ASSERT_TRUE(runValue().has_value());
        EXPECT_EQ(splitCommandLine(*runValue()), command) << path.toStdString();
    }
}

TEST(RunKeyLoginStart, TheRunningProgramStartsInTheBackground)
{
    const QStringList command = splitCommandLine(RunKeyLoginStart::forRunningProgram().commandLine());
    ASSERT_EQ(command.size(), 2);
    EXPECT_TRUE(command[0].endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) << command[0].toStdString();
    EXPECT_TRUE(command[0].contains(u'\\'));
    EXPECT_EQ(command[1], QStringLiteral("--background"));
}

} // namespace
} // namespace korvanta
