// The BLE adapter as the library calls it internally (the same functions are
// exported under these names).
#pragma once

#include "Qlc31CoolerComm.h"
