#pragma once

#include <QString>

#include <cstdio>

// Tests that create the device manager or the multicast DNS engine send real
// packets. They may only run inside a network namespace the test command
// made: loopback plus interfaces a test created itself (named "vxt...").
namespace NetnsGuard {

// True inside such a namespace; otherwise false with the reason in *why.
bool isIsolated(QString *why = nullptr);

// Prints the refusal and returns false outside such a namespace.
bool check();

// True when the namespace routes the multicast DNS group 224.0.0.251, so the
// engine's questions can leave; otherwise prints what is missing and how the
// test is meant to be run, and returns false.
bool checkMulticastRoute();

} // namespace NetnsGuard

// QTEST_MAIN for tests that need the network: refuses to run outside an
// isolated namespace, before the application object or any socket exists.
#define VEXARO_NETNS_TEST_MAIN(TestObject)                                                         \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        if (!NetnsGuard::check() || !NetnsGuard::checkMulticastRoute())                            \
            return 1;                                                                              \
        QGuiApplication app(argc, argv);                                                           \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        TestObject tc;                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
