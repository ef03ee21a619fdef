// The simulated mouse of a GUI suite: the simulator in a folder of its own,
// the library's device search pointed at it, the suite working in that folder
// and libPointerwire bound. Header only: the suites that use it link the
// simulator's client and the mouse access themselves.
#pragma once

#include "DevsimClient.h"
#include "DllPointerwireQT.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

struct SimulatedMouseSuite {
    std::string dir;
    std::unique_ptr<DevsimProcess> sim;

    // Call with ASSERT_NO_FATAL_FAILURE from SetUpTestSuite.
    void Start(const std::string& prefix)
    {
        dir = MakeTempDir(prefix);
        sim = std::make_unique<DevsimProcess>();
        ASSERT_TRUE(sim->Start(dir + "/sim", { "--mouse" }));
        setenv("KESTROVANE_DEVSIM", (dir + "/sim").c_str(), 1);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        QString error;
        ASSERT_TRUE(CDll_Pointerwire_QT::Instance().InitData(error, KG_PROGRAM_DIR)) << error.toStdString();
    }
    void Stop()
    {
        if (sim) {
            sim->Stop();
            sim.reset();
        }
        if (!dir.empty()) {
            RemoveTree(dir);
            dir.clear();
        }
    }
};
