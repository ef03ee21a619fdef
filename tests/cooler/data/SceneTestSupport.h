// Small helpers shared by the scene tests.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <gtest/gtest.h>

class SceneAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QCoreApplication keeps references to argc and argv for its whole life, so they are
        // static and not locals of SetUp.
        static int argc = 1;
        static char name[] = "scene_test";
        static char* argv[] = { name, nullptr };
        if (QCoreApplication::instance() == nullptr) {
            new QCoreApplication(argc, argv);
        }
    }
};

// Runs queued slots on the calling thread between checks. At the deadline the condition gets one
// last try, which decides the result.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}
