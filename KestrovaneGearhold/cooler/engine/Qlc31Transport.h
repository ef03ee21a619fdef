// A link packets leave the send centre on: the USB network centre, the BLE
// adapter, or a test's own. One is plugged in per connection type.
#pragma once

#include <QByteArray>

class IQlc31Transport {
public:
    virtual ~IQlc31Transport() = default;
    // Hands one packet to the link (the send centre's thread); true when it was
    // written.
    virtual bool SendData(const QByteArray& packet) = 0;
};
