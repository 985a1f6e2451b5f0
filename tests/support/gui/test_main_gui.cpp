/*
 * Compiles the shared test main around a QApplication; the macro must come before the include,
 * which otherwise falls back to QCoreApplication.
 */
#include <QApplication>

#define KORVANTA_TEST_APPLICATION QApplication
#include "../test_main.cpp"
