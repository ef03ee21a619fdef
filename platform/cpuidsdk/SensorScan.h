// Reads the CPU and GPU sensors of hwmon and DRM sysfs into devices and
// sensors with the ids of CpuidSdkContract.h. The sysfs root is a parameter so
// tests scan fixture trees.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cpuidsdk {

struct Sensor {
    int id = 0;
    int sensorClass = 0;
    std::string name;
    float raw = 0;
    float value = 0;
};

struct Device {
    int deviceClass = 0;
    std::string name; // driver name
    std::vector<Sensor> sensors;
};

// "45000\n" (millidegrees) -> 45.0; empty when not a number or outside 1..150 °C.
std::optional<float> TemperatureFromMillidegrees(std::string_view text);
// "37\n" -> 37; empty when not a whole number in 0..100.
std::optional<float> PercentFromText(std::string_view text);

bool IsCpuSensorDriver(std::string_view hwmonName);

// Every CPU device (hwmon of a CPU driver) and every GPU (DRM card) under sysRoot.
std::vector<Device> ScanSensors(const std::string& sysRoot);

// Value of the KESTROVANE_SYS_ROOT environment variable, "/sys" when unset.
std::string SysRootFromEnvironment();

} // namespace cpuidsdk
