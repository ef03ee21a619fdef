// The send centre's BLE transport: one packet, one BLE adapter write.
#pragma once

#include "Qlc31BleTransport.h"

class Qlc31BleAdapterTransport final : public IQlc31BleTransport {
public:
    bool SendData(const QByteArray& packet) override;
    // Plugs a fresh one into the send centre.
    static void Install();
};
