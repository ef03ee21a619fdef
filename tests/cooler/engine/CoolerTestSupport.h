// Shared by the cooler tests: a Qt application for queued signals and waiting
// with the event loop running.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>

inline QCoreApplication* EnsureApp()
{
    static int argc = 1;
    static char name[] = "cooler-test";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app
        = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return app;
}

// Runs the event loop (queued signals are delivered as they come) until the
// condition holds or the time is up. True when it held at one look: what
// arrives after that look (the rest of a flood still under way) does not undo it.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    if (condition()) {
        return true;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    bool held = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        held = condition();
        if (held || elapsed.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    check.start();
    loop.exec();
    return held;
}
