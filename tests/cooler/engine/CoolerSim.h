// The simulated cooler process for the tests that go through the USB layer.
#pragma once

#include "CoolerTestSupport.h"
#include "DevsimClient.h"

#include <cstdlib>
#include <string>
#include <vector>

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
