// Status codes of the mouse exports (see Pointerwire.h).
#pragma once

namespace pwstatus {
constexpr int kOk = 0;
constexpr int kFailed = -1; // library-level failure; GIF file not opened or empty
constexpr int kNoDevice = -2; // device id not open, or no current device
constexpr int kTooLong = -3; // command longer than the output report
constexpr int kRefused = -4; // argument refused
constexpr int kWriteFailed = -5; // output report written short, or not at all
} // namespace pwstatus
