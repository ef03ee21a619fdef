// The library's exported functions and its lifetime: the glue objects are made
// by coolerInit on the host's thread, and every thread of the library is
// stopped and joined when the library is unloaded (or the process ends).
#include "Qlc31CoolerComm.h"

#include "BluetoothAdapter.h"

#include "CoolerGlue.h"
#include "CoolerProto.h"
#include "DllQuillbookQT.h"
#include "ProcessSingleton.h"
#include "TraceLog.h"
#include "USBDataProcessCenter.h"
#include "USBDataSendCenter.h"
#include "UserDirs.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <unistd.h>

namespace {

// Owns the CoolerComm and CoolerMonitor objects, both made on demand, and takes the library's
// threads down in its destructor. The mutex guards the two pointers, not the objects behind them.
class LibraryState {
public:
    ~LibraryState()
    {
        // Unload: nothing of the library may run once its code is gone, so the
        // BLE layer (whose threads call into it) is stopped first.
        bluetoothAdapterStopComm();
        bluetoothAdapterRelease();
        CoolerMonitor* monitor = nullptr;
        CoolerComm* comm = nullptr;
        {
            // The pointers are taken out under the lock but deleted after it, because deletion
            // waits for threads, and one of them could be in a host callback that needs Comm() or
            // Monitor().
            QMutexLocker lock(&m_mutex);
            monitor = m_monitor;
            comm = m_comm;
            m_monitor = nullptr;
            m_comm = nullptr;
        }
        // Goes before the worker, so no presence callback reaches the host while the USB side is
        // being taken down.
        delete monitor;
        // Producers stop before consumers: the worker's read thread feeds the receive queue, so it
        // must end before comm is deleted. Existing() may return null, and then there is nothing
        // to stop.
        if (CUSBNetworkCenter* centre = CProcessSingleton<CUSBNetworkCenter>::Existing()) {
            centre->ReleaseUSB();
        }
        if (CUSBDataSendCenter* sender = CUSBDataSendCenter::Existing()) {
            sender->Shutdown();
        }
        if (CUSBDataProcessCenter* parser = CUSBDataProcessCenter::Existing()) {
            parser->Shutdown();
        }
        // Last, since packets could be queued into it until the worker was released. Deleting null
        // does nothing.
        delete comm;
    }

    // Made on the first call, on the calling thread (coolerInit's in practice).
    CoolerComm* Comm()
    {
        // Held across test and creation, so simultaneous first calls get the same object.
        QMutexLocker lock(&m_mutex);
        if (m_comm == nullptr) {
            m_comm = new CoolerComm();
        }
        return m_comm;
    }

    CoolerMonitor* Monitor()
    {
        QMutexLocker lock(&m_mutex);
        if (m_monitor == nullptr) {
            m_monitor = new CoolerMonitor(1000);
        }
        return m_monitor;
    }

private:
    QMutex m_mutex;
    CoolerComm* m_comm = nullptr;
    CoolerMonitor* m_monitor = nullptr;
};

// Its destructor runs at library unload or process exit and starts the whole teardown.
// Constructing it creates neither glue object.
LibraryState g_state;

// The host's Bluetooth callbacks, called from the adapter's (Gattlink's) types.
struct BluetoothCallbacks {
    // Guards the four values below. It is held only to copy or replace them, not while the host is
    // called.
    QMutex mutex;
    Qlc31BluetoothLinkCallback connected = nullptr;
    Qlc31BluetoothLinkCallback disconnected = nullptr;
    Qlc31RecvDataCallback data = nullptr;
    void* user = nullptr;
};

BluetoothCallbacks& bluetoothCallbacks()
{
    // Never deleted on purpose. A plain static would be built after g_state and so destroyed
    // before it, while g_state's destructor is still stopping the BLE layer that uses these
    // values.
    static auto* callbacks = new BluetoothCallbacks();
    return *callbacks;
}

// The adapter's own argument is ignored, as it was registered as null; the host's pointer comes
// from the stored values. The lock is released before the call because the host may call
// coolerBluetoothStartComm from its callback, and that takes the same non-recursive mutex.
void onBluetoothConnected(void*)
{
    BluetoothCallbacks& c = bluetoothCallbacks();
    QMutexLocker lock(&c.mutex);
    const auto callback = c.connected;
    void* user = c.user;
    lock.unlock();
    if (callback != nullptr) {
        callback(user);
    }
}

void onBluetoothDisconnected(void*)
{
    BluetoothCallbacks& c = bluetoothCallbacks();
    QMutexLocker lock(&c.mutex);
    const auto callback = c.disconnected;
    void* user = c.user;
    lock.unlock();
    if (callback != nullptr) {
        callback(user);
    }
}

// Passes the adapter's buffer on without copying it, so the host should copy any bytes it needs
// after its callback returns.
void onBluetoothData(void*, const unsigned char* data, int count)
{
    BluetoothCallbacks& c = bluetoothCallbacks();
    QMutexLocker lock(&c.mutex);
    const auto callback = c.data;
    void* user = c.user;
    lock.unlock();
    if (callback != nullptr) {
        callback(user, reinterpret_cast<const char*>(data), count);
    }
}

QByteArray logFilePath()
{
    const QString folder = TraceLogFolder(); // made and checked; empty: nothing is logged
    // The empty folder needs its own case: QDir treats an empty path as the current directory, and
    // the log would land there.
    return folder.isEmpty() ? QByteArray()
                            : QFile::encodeName(QDir(folder).filePath(QStringLiteral("Qlc31CoolerComm.log")));
}

} // namespace

QLC31_API void coolerInit()
{
    // Set before the other steps so that their traces have a file to go to.
    SetTraceLogFilePath(logFilePath());
    QString error;
    if (!CDllQuillbookQT::Instance().InitData(error)) {
        CDllQuillbookQT::Instance().InitData(error);
    }
    CTraceScope scope("coolerInit");
    // Makes the worker but leaves the device closed; coolerConnByUsb opens it. Comm() is the
    // receiver of the packets read.
    CUSBNetworkCenter::GetInstance()->InitUSB(g_state.Comm());
    bluetoothAdapterInit();
    // Harmless when coolerInit is called again, since WireParser connects only once.
    CoolerProto::Instance().WireParser(CUSBDataProcessCenter::GetInstance());
}

// Releases the Bluetooth adapter only. The USB worker, monitor and queues live on until g_state is
// destroyed.
QLC31_API void coolerUninit()
{
    CTraceScope scope("coolerUninit");
    bluetoothAdapterRelease();
}

QLC31_API void coolerListenUsbState(int vid, int pid, Qlc31UsbStateCallback callback, void* user)
{
    CTraceScope scope("coolerListenUsbState");
    // Stored first because Connect takes no ids of its own, and the host may connect as soon as
    // the monitor reports the device. The casts keep the low 16 bits: 0x1E2B7 becomes 0xE2B7.
    g_state.Comm()->SetIds(static_cast<quint16>(vid), static_cast<quint16>(pid));
    g_state.Monitor()->Listen(static_cast<quint16>(vid), static_cast<quint16>(pid), callback, user);
}

QLC31_API void coolerDisconnByUsb()
{
    CTraceScope scope("coolerDisconnByUsb");
    // Ends the presence watch; the call goes to the monitor, not to the USB worker or CoolerComm.
    g_state.Monitor()->Stop();
}

QLC31_API int coolerConnByUsb(Qlc31UsbConnCallback connCallback, Qlc31RecvDataCallback recvCallback, void* user)
{
    CTraceScope scope("coolerConnByUsb");
    return g_state.Comm()->Connect(connCallback, recvCallback, user);
}

QLC31_API int coolerSendDataByUsb(const char* data, int len)
{
    // Sends the bytes as given, without going through CoolerProto. A host's send-command callback
    // can therefore pass its packet here without looping back.
    return CUSBDataSendCenter::qlc31_send_packet(data, len) ? 1 : 0;
}

QLC31_API bool coolerIsBluetoothAvailable()
{
    return bluetoothAdapterIsAvailable();
}

QLC31_API void coolerSetBluetoothDeviceName(const char* name)
{
    bluetoothAdapterSetDeviceName(name);
}

QLC31_API void coolerSetBluetoothUuid(const char* service, const char* notifyChar, const char* writeChar)
{
    bluetoothAdapterSetUuid(service, notifyChar, writeChar);
}

QLC31_API void coolerBluetoothStartComm(Qlc31BluetoothLinkCallback connected, Qlc31BluetoothLinkCallback disconnected,
    Qlc31RecvDataCallback data, void* user)
{
    CTraceScope scope("coolerBluetoothStartComm");
    {
        // Stored before the adapter starts, so the first event finds them. The inner scope frees
        // the mutex before the start call; otherwise an event arriving during the start would
        // block on it.
        BluetoothCallbacks& c = bluetoothCallbacks();
        QMutexLocker lock(&c.mutex);
        c.connected = connected;
        c.disconnected = disconnected;
        c.data = data;
        c.user = user;
    }
    bluetoothAdapterStartComm(&onBluetoothConnected, &onBluetoothDisconnected, &onBluetoothData, nullptr);
}

QLC31_API void coolerBluetoothStopComm()
{
    // The stored callbacks stay in place until the next coolerBluetoothStartComm replaces them.
    bluetoothAdapterStopComm();
}

QLC31_API void coolerSendDataByBluetooth(const char* data, int len)
{
    bluetoothAdapterSendData(data, len);
}

QLC31_API void coolerParseData(const char* data, int len)
{
    // A negative length must not reach QByteArray, which would take it as a request to measure the
    // data up to a zero byte.
    if (data == nullptr || len <= 0) {
        return;
    }
    // The QByteArray holds its own copy, so the host may reuse its buffer at once. Decoded replies
    // come back through the coolerRegisterRecvCmd callback, once coolerInit has wired the parser.
    CUSBDataProcessCenter::AddDataToProcessS(QByteArray(data, len));
}

QLC31_API void coolerRegisterRecvCmd(Qlc31RecvCmdCallback callback, void* user)
{
    // Works before coolerInit too, because Instance() creates the encoder on demand. The callback
    // runs on the thread that emits the parser's signals.
    CoolerProto::Instance().RegisterRecvCmd(callback, user);
}

QLC31_API void coolerRegisterSendCmd(Qlc31SendCmdCallback callback, void* user)
{
    // Until a callback is registered here, the request exports below return 0 and send nothing.
    CoolerProto::Instance().RegisterSendCmd(callback, user);
}

QLC31_API int coolerGetFirmwareVersion()
{
    return CoolerProto::Instance().GetFirmwareVersion();
}
QLC31_API int coolerEnterBootMode()
{
    return CoolerProto::Instance().EnterBootMode();
}
// The vector crosses the library boundary by value, so host and library must use the same C++
// standard library ABI.
QLC31_API int coolerIssueSystemInfo(std::vector<structSystemInfoItem> items)
{
    return CoolerProto::Instance().IssueSystemInfo(items);
}
QLC31_API int coolerSetRgbLightingSwitch(int on)
{
    return CoolerProto::Instance().SetRgbLightingSwitch(on);
}
QLC31_API int coolerGetRgbLightingSwitch()
{
    return CoolerProto::Instance().GetRgbLightingSwitch();
}
QLC31_API int coolerSetRgbLightingEffects(structQlc31RgbLightingEffects effects)
{
    return CoolerProto::Instance().SetRgbLightingEffects(effects);
}
QLC31_API int coolerGetCurRgbLightingEffects()
{
    return CoolerProto::Instance().GetCurRgbLightingEffects();
}
QLC31_API int coolerGetAnyRgbLightingEffects(int a, int b)
{
    return CoolerProto::Instance().GetAnyRgbLightingEffects(a, b);
}
QLC31_API int coolerSetFanSwitch(int on)
{
    return CoolerProto::Instance().SetFanSwitch(on);
}
QLC31_API int coolerSetCoolingSource(int source)
{
    return CoolerProto::Instance().SetCoolingSource(source);
}
QLC31_API int coolerGetCoolingSource()
{
    return CoolerProto::Instance().GetCoolingSource();
}
QLC31_API int coolerSetCoolingConfig(structQlc31CoolingConfig config)
{
    return CoolerProto::Instance().SetCoolingConfig(config);
}
QLC31_API int coolerGetCurCoolingConfig()
{
    return CoolerProto::Instance().GetCurCoolingConfig();
}
QLC31_API int coolerGetAnyCoolingConfig(int a, int b)
{
    return CoolerProto::Instance().GetAnyCoolingConfig(a, b);
}
QLC31_API int coolerSetDeviceSwitch(int on)
{
    return CoolerProto::Instance().SetDeviceSwitch(on);
}
QLC31_API int coolerSetLcdScreenSwitch(int on)
{
    return CoolerProto::Instance().SetLcdScreenSwitch(on);
}
QLC31_API int coolerGetLcdScreenSwitch()
{
    return CoolerProto::Instance().GetLcdScreenSwitch();
}
QLC31_API int coolerSetLcdShowPos(structQlc31LcdShowPos pos)
{
    return CoolerProto::Instance().SetLcdShowPos(pos);
}
QLC31_API int coolerRestoreFactorySettings()
{
    return CoolerProto::Instance().RestoreFactorySettings();
}
QLC31_API int coolerFactoryTestSetLight(int value)
{
    return CoolerProto::Instance().FactoryTestSetLight(value);
}
QLC31_API int coolerFactoryTestSetFan(int value)
{
    return CoolerProto::Instance().FactoryTestSetFan(value);
}
QLC31_API int coolerFactoryTestSetMode(int value)
{
    return CoolerProto::Instance().FactoryTestSetMode(value);
}
QLC31_API int coolerFactoryTestKeyPress()
{
    return CoolerProto::Instance().FactoryTestKeyPress();
}
// WireParser has no forwarder for this command, nor for the light and fan tests, so it delivers no
// decoded reply for them.
QLC31_API int coolerFactoryTestSetScreen(int value)
{
    return CoolerProto::Instance().FactoryTestSetScreen(value);
}
