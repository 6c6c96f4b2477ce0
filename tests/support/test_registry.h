#pragma once

// The test classes of one test folder are linked into one executable, which
// runs one class per process: `tests_core_api tst_api_urls [Qt Test options]`.
// Each test file registers its class with one of the macros below, in place of
// Qt's QTEST_MAIN, QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN; the class then
// runs exactly as under those macros, in a process named after its file.

#include <QtTest/qtest.h>

class QObject;

namespace TestRegistry {

enum class Application {
    gui,     // QApplication, as QTEST_MAIN
    guiless, // QCoreApplication, as QTEST_GUILESS_MAIN
    none,    // no application object, as QTEST_APPLESS_MAIN
};

struct Entry
{
    const char *sourceFile; // the test's file: its base name selects it
    Application application;
    void (*initMain)(); // the class's static initMain(), when it has one
    QObject *(*create)();
};

// Called once per test file, at static initialisation.
bool add(const Entry &entry);

// The executable's main: runs the class its first argument names.
int run(int argc, char **argv);

} // namespace TestRegistry

#define BREVANT_TEST_REGISTER_(TestObject, application)                                                                \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool brevantTestRegistered##TestObject =                                                    \
        TestRegistry::add({__FILE__, application, [] { QTest::Internal::callInitMain<TestObject>(); },                 \
                           []() -> QObject * { return new TestObject; }});                                             \
    }

#define BREVANT_TEST_MAIN(TestObject) BREVANT_TEST_REGISTER_(TestObject, TestRegistry::Application::gui)
#define BREVANT_TEST_GUILESS_MAIN(TestObject) BREVANT_TEST_REGISTER_(TestObject, TestRegistry::Application::guiless)
#define BREVANT_TEST_APPLESS_MAIN(TestObject) BREVANT_TEST_REGISTER_(TestObject, TestRegistry::Application::none)
