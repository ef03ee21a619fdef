// The cooler's BLE path as the send centre sees it. The BLE adapter functions
// plug in an implementation; without one, BLE sends report failure.
#pragma once

#include <QByteArray>

class IQlc31BleTransport {
public:
    virtual ~IQlc31BleTransport() = default;
    // Hands one packet to the BLE link; true when it was written.
    virtual bool SendData(const QByteArray& packet) = 0;
};
