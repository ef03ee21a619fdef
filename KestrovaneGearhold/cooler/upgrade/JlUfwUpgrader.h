// Burns a firmware image into the cooler while it is in its upgrade mode,
// through the firmware-upgrade library (libjl_firmware_upgrade_x86.so, loaded
// at run time). The work runs on a worker thread, one upgrade at a time in the
// whole process; progress and the final result code reach the caller through
// two separate callbacks, on the worker's thread (the receiver hands them over
// to its own thread). Nothing here waits on the caller's thread for the worker.
#pragma once

#include <QString>

#include <memory>
#include <string>

class JlUfwUpgrader {
public:
    // value: progress in percent, or the result code; user: the pointer given
    // to StartUpgrade.
    using Callback = void (*)(int value, void* user);

    // Result codes.
    static constexpr int kCodeFinished = 2147483647;
    static constexpr int kCodeNoLibrary = -1;
    static constexpr int kCodeBadImage = -2;
    static constexpr int kCodeNoDevice = -3;
    static constexpr int kCodeUpgradeFailed = -4;

    // libraryPath: the library to load (the program folder's
    // libjl_firmware_upgrade_x86.so when empty); letterWaitMs: pause before
    // each drive letter is asked; searchLimitMs: how long the device is looked
    // for before the upgrade gives up.
    explicit JlUfwUpgrader(QString libraryPath = QString(), int letterWaitMs = 100, int searchLimitMs = 10000);
    // Does not wait for a running upgrade: a device search stops at its next
    // pause and reports nothing; a burn in progress runs to its end (stopping it
    // would leave the cooler without firmware) but no longer calls back.
    ~JlUfwUpgrader();
    JlUfwUpgrader(const JlUfwUpgrader&) = delete;
    JlUfwUpgrader& operator=(const JlUfwUpgrader&) = delete;

    // The direct calls (a start-up check): for an upgrader whose own upgrade is
    // not running, from one thread at a time.
    bool LoadDll();
    bool LoadUfw(const std::string& strUfwPath);
    // The drive letter of the cooler in upgrade mode whose ids are the image's,
    // or 0 when there is none.
    char FindDevice();

    // Starts the worker; false (and no callback) when an upgrade is already
    // running anywhere in the process.
    bool StartUpgrade(const std::string& strUfwPath, Callback progress, Callback result, void* user);

    // Whether an upgrade runs in the process.
    static bool IsBusy();
    // Waits until no upgrade runs and its worker has ended (shut-down, tests);
    // false on time-out. Not for the GUI thread.
    static bool WaitForIdle(int timeoutMs);

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};
