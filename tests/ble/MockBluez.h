// A mock BlueZ on a private D-Bus for a test: runs tests/ble/bluez_mock.py
// (python-dbusmock's bluez5 template plus the cooler's GATT objects) and
// points DBUS_SYSTEM_BUS_ADDRESS of this process at its private bus.
#pragma once

#include <string>
#include <sys/types.h>

class MockBluez {
public:
    MockBluez() = default;
    ~MockBluez();
    MockBluez(const MockBluez&) = delete;
    MockBluez& operator=(const MockBluez&) = delete;

    // Starts the mock and waits up to timeoutMs for its bus; false on failure.
    bool Start(int timeoutMs = 20000);
    // One command line (see bluez_mock.py); the reply line, or "error ..."
    // when the mock does not answer within timeoutMs.
    std::string Command(const std::string& line, int timeoutMs = 10000);
    const std::string& Address() const { return m_address; }

private:
    std::string readLine(int timeoutMs);

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    std::string m_address;
};
