// Shared by the cooler tests: a Qt application for queued signals, waiting
// with the event loop running, and a simulator folder with the cooler on USB.
#pragma once

#include "DevsimClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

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
// condition holds or the time is up.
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
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition() || elapsed.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    check.start();
    loop.exec();
    return condition();
}

// A simulator with the cooler on USB, selected for this process's USB layer.
class CoolerSim {
public:
    bool Start(const std::vector<std::string>& extra = {})
    {
        m_dir = MakeTempDir("cooler-sim");
        if (m_dir.empty()) {
            return false;
        }
        setenv("KESTROVANE_DEVSIM", m_dir.c_str(), 1);
        std::vector<std::string> switches { "--cooler-usb" };
        switches.insert(switches.end(), extra.begin(), extra.end());
        return m_sim.Start(m_dir, switches);
    }
    ~CoolerSim()
    {
        m_sim.Stop();
        if (!m_dir.empty()) {
            RemoveTree(m_dir);
        }
    }
    std::string Control(const std::string& knobs) { return m_sim.Control("cooler-usb " + knobs); }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
    DevsimProcess m_sim;
};
