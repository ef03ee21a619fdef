// Small helpers shared by the core tests.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <functional>
#include <gtest/gtest.h>

// One QCoreApplication for the whole test program.
class CoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Static, because QCoreApplication keeps a reference to argc and uses argv for as long as
        // it lives.
        static int argc = 1;
        static char name[] = "core_test";
        static char* argv[] = { name, nullptr };
        // Qt allows one application object at a time; when one exists already, app stays null.
        if (QCoreApplication::instance() == nullptr) {
            app = new QCoreApplication(argc, argv);
        }
    }
    QCoreApplication* app = nullptr;
};

// Runs the event loop between checks, so queued signals and slots of this thread are delivered
// while it waits. The condition is asked once more at the deadline, for a change made during the
// last sleep.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes, QFile::Permissions perms = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    if (perms) {
        f.setPermissions(perms);
    }
    return ok;
}
