// Internal helpers of the HID layer used by the rest of the library.
#pragma once

#include "Pointerwire.h"

#include <string>

namespace pwhid {
// The descriptor to poll for input reports, or -1.
int DeviceFd(hid_device* dev);
// True when more complete input reports are already buffered (simulated
// interfaces read whole frames off a stream).
bool HasBufferedInput(hid_device* dev);
// Kernel HID device name of an interface path ("0003:369B:0253.000A"); the
// path itself when it cannot be found.
std::string HidNameOfPath(const std::string& path);
// The simulator folder named by KESTROVANE_DEVSIM, or empty.
std::string SimDir();
} // namespace pwhid
