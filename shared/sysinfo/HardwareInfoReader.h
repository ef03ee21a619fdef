// CPU and GPU temperatures and GPU load through the CPU-information SDK
// (libcpuidsdk.so, loaded by name from a folder and bound through its one
// export QueryInterface). One reader is used by the one thread that created it.
#pragma once

#include "CpuidSdkContract.h"

#include <QLibrary>
#include <QObject>
#include <QString>

#include <memory>

// Thin binding of the SDK: the instance handle and one entry point per
// function id. A call-through whose entry point is missing returns the
// neutral value (-1 for counts and values, failure for details and init).
class CPUIDSDK {
public:
    virtual ~CPUIDSDK() = default;

    // Asks queryInterface for every entry point, in the contract's order.
    void Bind(cpuidsdk::FnQueryInterface queryInterface);

    bool Create();
    bool Init(int flags, int* errorCode, int* extendedError);
    void Close();
    void Destroy();
    void RefreshInformation();
    int GetNumberOfDevices();
    int GetDeviceClass(int device);
    int GetNumberOfSensors(int device, int sensorClass);
    // Reading = the second numeric output.
    bool GetSensorInfos(int device, int sensor, int sensorClass, int* sensorId, float* reading);
    float GetSensorTypeValue(int sensorId);

    int Handle() const { return m_handle; }

private:
    int m_handle = 0;
    cpuidsdk::FnCreate m_create = nullptr;
    cpuidsdk::FnDestroy m_destroy = nullptr;
    cpuidsdk::FnInit m_init = nullptr;
    cpuidsdk::FnClose m_close = nullptr;
    cpuidsdk::FnRefresh m_refresh = nullptr;
    cpuidsdk::FnDeviceCount m_deviceCount = nullptr;
    cpuidsdk::FnDeviceClass m_deviceClass = nullptr;
    cpuidsdk::FnSensorCount m_sensorCount = nullptr;
    cpuidsdk::FnSensorDetails m_sensorDetails = nullptr;
    cpuidsdk::FnSensorValue m_sensorValue = nullptr;
};

class CHardwareInfoReader : public QObject {
    Q_OBJECT
public:
    static constexpr int kInitFlags = 0x7FFFFFFF;
    // Temperatures outside this range (°C) are treated as no reading.
    static constexpr int kMinPlausibleTemperature = 1;
    static constexpr int kMaxPlausibleTemperature = 150;

    explicit CHardwareInfoReader(QObject* parent = nullptr);
    ~CHardwareInfoReader() override;

    // Loads "libcpuidsdk.so" from directory and starts an SDK instance.
    bool Init(const QString& directory);
    // Both outputs 0 when unavailable; true when at least one is > 0.
    bool GetTemperatures(int* cpuTemperature, int* gpuTemperature);
    // 0..100, or -1 when no GPU load is available.
    int GetGpuLoad();
    // Both of the above from one refresh of the sensors (a pass that wants
    // every figure reads them once): the temperatures' result, the load in
    // *gpuLoad (not read when gpuLoad is null).
    bool GetGpuLoadAndTemperatures(int* gpuLoad, int* cpuTemperature, int* gpuTemperature);
    void Release();
    bool IsInitialised() const { return m_bInitialised; }

    // The selection rules, on an SDK whose readings were refreshed.
    static int ReadCpuTemperature(CPUIDSDK& sdk);
    static int ReadGpuTemperature(CPUIDSDK& sdk);
    static int ReadGpuLoad(CPUIDSDK& sdk);
    // Integer part of reading + 0.5.
    static int Round(float reading);

private:
    std::unique_ptr<QLibrary> m_library;
    std::unique_ptr<CPUIDSDK> m_sdk;
    bool m_bInitialised = false;
};
