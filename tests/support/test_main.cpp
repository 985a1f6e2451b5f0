// Every test program runs inside a QCoreApplication so that timers, network
// replies and QCoro tasks have an event loop. The environment is pinned here,
// not by the test runner, so a test program behaves the same however it is
// started: UTC (a test that needs another zone sets its own), no display, and
// the build directory for tests that run the built programs.
#include <QCoreApplication>

// Test programs of widgets, tray menus and painting build this file with a
// QApplication instead (support/gui/test_main_gui.cpp).
#ifndef KORVANTA_TEST_APPLICATION
#define KORVANTA_TEST_APPLICATION QCoreApplication
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int main(int argc, char **argv)
{
    qputenv("TZ", "UTC");
    tzset();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KORVANTA_TEST_BIN_DIR"))
        qputenv("KORVANTA_TEST_BIN_DIR", KORVANTA_TEST_BIN_DIR);
    KORVANTA_TEST_APPLICATION app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
#ifdef Q_OS_WIN
    // Under wine a test program can hang in its exit once its results are
    // out (one thread left, waiting on the server): it ends at once instead,
    // without the libraries' teardown.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(status));
#endif
    return status;
}
