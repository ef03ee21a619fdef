// The entry-point contract of the CPU-information SDK library libcpuidsdk.so:
// its one export QueryInterface(function id) hands out the entry points below;
// every entry point but create takes the instance handle first.
//
// Sensor ids of this SDK (the low 16 bits are the sensor class, the top four
// bits the ordinal of the device among those that have that kind of sensor):
//   CPU package temperature (coretemp "Package id", k10temp/zenpower "Tdie",
//     or their only temperature)                        0x01802000
//   CPU control temperature (k10temp/zenpower "Tctl")   0x00402000
//   GPU temperature (amdgpu "edge", nouveau/radeon/i915/xe first temperature)
//                                                       0x04002000
//   GPU hot spot temperature ("junction"/"hotspot")     0x04402000
//   GPU load percent (DRM gpu_busy_percent)             0x0180E000
//   any other temperature of a device: 0x0A002000 | (n << 16), n = 0..15
// Device classes: 4 CPU, 32 GPU. Temperatures are in °C and only plausible
// readings (1..150 °C) are reported; loads are percent 0..100.
// The environment variable KESTROVANE_SYS_ROOT, read when an instance is
// initialised, points the SDK at a fixture tree in place of /sys.
#pragma once

#include <cstdint>

namespace cpuidsdk {

enum FunctionId : uint32_t {
    kFnCreate = 0xFF3DFE7Bu,
    kFnDestroy = 0x296C52D8u,
    kFnInit = 0x5B1AB635u,
    kFnClose = 0x7558EAB1u,
    kFnRefresh = 0xA2F145E2u,
    kFnDeviceCount = 0x64ECC9D9u,
    kFnDeviceClass = 0x69AAD355u,
    kFnSensorCount = 0x741EE83Du,
    kFnSensorDetails = 0x95292A52u,
    kFnSensorValue = 0xC0C18183u,
};

constexpr int kDeviceClassCpu = 4;
constexpr int kDeviceClassGpu = 32;
constexpr int kSensorClassTemperature = 0x2000;
constexpr int kSensorClassLoad = 0xE000;

constexpr int kIdCpuPackage = 0x01802000;
constexpr int kIdCpuControl = 0x00402000;
constexpr int kIdGpuTemperature = 0x04002000;
constexpr int kIdGpuHotSpot = 0x04402000;
constexpr int kIdGpuLoad = 0x0180E000;
constexpr int kIdOtherTemperature = 0x0A002000;

// Error code set by init when it is asked for an instance it does not know.
constexpr int kErrorBadHandle = static_cast<int>(0xE0000021u);

using FnQueryInterface = void* (*)(int functionId);
using FnCreate = int (*)();
using FnDestroy = void (*)(int handle);
using FnInit = int (*)(int handle, int flags, int* errorCode, int* extendedError);
using FnClose = void (*)(int handle);
using FnRefresh = void (*)(int handle);
using FnDeviceCount = int (*)(int handle);
using FnDeviceClass = int (*)(int handle, int device);
using FnSensorCount = int (*)(int handle, int device, int sensorClass);
// name receives text owned by the instance, valid until its next refresh or close.
// Outputs after the name: raw source value, reading, lowest and highest reading seen.
using FnSensorDetails = int (*)(int handle, int device, int sensor, int sensorClass, int* sensorId, const char** name,
    float* raw, float* value, float* minValue, float* maxValue);
using FnSensorValue = float (*)(int handle, int sensorId, int* reserved1, int* reserved2);

} // namespace cpuidsdk
