#include "test_registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Every test executable links the client's QML module; tests that load QML
// find its types through this import.
Q_IMPORT_QML_PLUGIN(BrevantPlugin)

namespace {

// Built on first use: registrations run during static initialisation, in no
// fixed order across files.
std::map<std::string, TestRegistry::Entry> &entries()
{
    static std::map<std::string, TestRegistry::Entry> registered;
    return registered;
}

std::string baseName(const char *path)
{
    std::string name(path);
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
    return name;
}

int listTests(const char *executable, FILE *out)
{
    std::fprintf(out, "usage: %s <test> [Qt Test options]\ntests:\n", executable);
    for (const auto &[name, entry] : entries())
        std::fprintf(out, "  %s\n", name.c_str());
    return out == stdout ? 0 : 2;
}

int execute(const TestRegistry::Entry &entry, int argc, char **argv)
{
    entry.initMain();
    std::unique_ptr<QCoreApplication> app;
    if (entry.application == TestRegistry::Application::gui) {
        app = std::make_unique<QApplication>(argc, argv);
    } else if (entry.application == TestRegistry::Application::guiless) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    if (app) app->setAttribute(Qt::AA_Use96Dpi, true);
    int result = 0;
    {
        const std::unique_ptr<QObject> test(entry.create());
#ifdef QT_TESTCASE_BUILDDIR
        QTest::setMainSourcePath(entry.sourceFile, QT_TESTCASE_BUILDDIR);
#else
        QTest::setMainSourcePath(entry.sourceFile);
#endif
        result = QTest::qExec(test.get(), argc, argv);
    }
    return result;
}

} // namespace

bool TestRegistry::add(const Entry &entry)
{
    const auto [_, inserted] = entries().emplace(baseName(entry.sourceFile), entry);
    if (!inserted) {
        std::fprintf(stderr, "two test files named %s in one executable\n", baseName(entry.sourceFile).c_str());
        std::abort();
    }
    return true;
}

int TestRegistry::run(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--list") == 0 || std::strcmp(argv[1], "--help") == 0) {
        return listTests(argv[0], argc < 2 ? stderr : stdout);
    }
    const auto found = entries().find(argv[1]);
    if (found == entries().end()) {
        std::fprintf(stderr, "no test named %s\n", argv[1]);
        return listTests(argv[0], stderr);
    }
    // The test runs as if it were its own executable: argv[0] is its name, so
    // the application name, and with it the settings and keychain entries the
    // test writes, stay apart from every other test's.
    std::vector<char *> arguments{argv[1]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    // A benchmark registered ONE_PASS (cmake/BrevantTest.cmake) runs each
    // QBENCHMARK block once, unless the full measurement is asked for or the
    // command line gives its own count.
    static char iterationsOption[] = "-iterations";
    static char onePass[] = "1";
    const auto set = [](const char *variable) {
        const char *value = std::getenv(variable);
        return value && std::strcmp(value, "1") == 0;
    };
    const bool ownCount = std::any_of(argv + 2, argv + argc,
                                      [](const char *argument) { return std::strcmp(argument, "-iterations") == 0; });
    if (set("BREVANT_BENCH_ONE_PASS") && !set("BREVANT_BENCH_FULL") && !ownCount) {
        arguments.push_back(iterationsOption);
        arguments.push_back(onePass);
    }
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    return execute(found->second, count, arguments.data());
}

int main(int argc, char **argv)
{
    return TestRegistry::run(argc, argv);
}
