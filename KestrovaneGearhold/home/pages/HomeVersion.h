// The installed version of the program, shown by the about dialog and the
// settings page and compared with the update host's version file.
#pragma once

constexpr const char* kKgAppVersion = "1.0.8.5";
