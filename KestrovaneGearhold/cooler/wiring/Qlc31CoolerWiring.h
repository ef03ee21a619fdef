// The main window's cooler wiring: follows the cooler's USB arrival and
// removal from the presence monitors, opens and closes the USB transport,
// tells the send centre and the pages the connection type, lets the pages
// fetch their state once the link is up, starts and stops the cooler page's
// system-information feed, handles the active disconnect, and keeps
// Qlc31Service from driving the cooler while the window exists.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <thread>

class dialogMain;
class formQLC31;

struct structQlc31WiringOptions {
    int initConfigDelayMs = 100; // link-up to the pages' fetch
    int activeDisconnStopMs = 1000; // active disconnect to stopping the BLE link
    int serviceCloseDelayMs = 5000; // construction to closing Qlc31Service
    int serviceCloseWaitMs = 3000;
    int serviceKillWaitMs = 30000;
    // Qlc31Service's program (closed after construction, registered for the
    // session start and started at destruction); empty: no hand-over at all.
    QString serviceProgram;
};

class CQlc31CoolerWiring : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kVid = 0xE2B7;
    static constexpr quint16 kPid = 0x7001;

    CQlc31CoolerWiring(dialogMain* window, structQlc31WiringOptions options);
    ~CQlc31CoolerWiring() override;

    int ConnType() const { return m_connType; }
    bool ServiceCloseArmed() const { return m_bServiceCloseArmed; }

    // The BLE adapter's callbacks (its thread); `callbackParam` is the window.
    static void callbackBluetoothConn(void* callbackParam);
    static void callbackBluetoothDisconn(void* callbackParam);
    // Refuses a null buffer and a size of 0 or below; returns whether the
    // bytes were handed to the process centre.
    static bool callbackBluetoothRecv(void* callbackParam, void* data, int dataSize);

public slots:
    void OnDeviceConnected(quint16 vid, quint16 pid);
    void OnDeviceDisconnected(quint16 vid, quint16 pid);
    void slot_deviceConnected(int iVid, int iPid);
    void slot_deviceDisconnected(int iVid, int iPid);
    void onUsbDeviceLost();
    void onBluetoothConnected();
    void onBluetoothDisconnect();
    void onBluetoothConnCancel();
    void onBluetoothActivelyDisconn();
    // The user chose the cooler's tab: its on/off status is asked for and the
    // feed of the PC's state (re)starts.
    void onCoolerTabChosen();

private:
    void usbArrival(quint16 vid, quint16 pid);
    void usbRemoval(quint16 vid, quint16 pid);
    void Qlc31LinkUp();
    // Drops the cooler from the window; `tellUser` says so in a toast.
    void Qlc31LinkDown(bool tellUser);
    void setConnType(int type);
    formQLC31* coolerPage() const;
    // The home page built while the cooler is linked gets its card.
    void OnPageBuilt(int pageIndex);
    void SetQlc31ProductCard(bool present);
    void closeServiceLater();

    QPointer<dialogMain> m_window;
    structQlc31WiringOptions m_options;
    int m_connType = 0;
    bool m_bUserDropsBluetooth = false; // the user asked to drop the Bluetooth link
    bool m_bServiceCloseArmed = false;
    std::thread m_serviceCloser;
    std::thread m_upgradeModeSearch;
};

struct structCoolerPagesOptions {
    int feedPeriodMs = 1000;
    structQlc31WiringOptions wiring;
};

// Fills the fan presets and registers the cooler page with the main window;
// once at start-up before the window is built. The wiring's service program
// defaults to "Qlc31Service" in the program folder.
void RegisterCoolerPages();
void RegisterCoolerPages(structCoolerPagesOptions options);
// Attaches the cooler wiring (a child of the window) with the registered
// options; right after the window is built.
CQlc31CoolerWiring* AttachQlc31Wiring(dialogMain* window);
// The cooler's product card for the home page.
QWidget* CreateQlc31ProductCard();
