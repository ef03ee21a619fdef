// The cooler's BLE path as the send centre sees it: one of its transports. The
// BLE adapter functions plug in an implementation; without one, BLE sends
// report failure.
#pragma once

#include "Qlc31Transport.h"

class IQlc31BleTransport : public IQlc31Transport { };
