// Shared helpers of the mouse tests: one Qt application object for the process
// and a wait that keeps the event loop turning.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Creates the process's QCoreApplication once (tests that need widgets make
// their own QApplication first).
inline void EnsureCoreApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "mouse_test";
        static char* argv[] = { name, nullptr };
        new QCoreApplication(argc, argv); // lives for the process
    }
}

// Turns the event loop until pred holds or timeoutMs passed.
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
