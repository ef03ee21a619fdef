#include "Qlc31CoolerWiring.h"

#include "CoolerPagesCommon.h"
#include "FanSpeedRule.h"
#include "FormQlc31FunctionsBase.h"
#include "FormQlc31Product.h"
#include "IniAccess.h"
#include "Qlc31BleLink.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "Qlc31FunctionPages.h"
#include "Qlc31LinkRequests.h"
#include "Qlc31ServiceControl.h"
#include "StaticPubFunc.h"
#include "TraceLog.h"
#include "USBNetworkCenter.h"
#include "UsbMonitor.h"
#include "UsbWorker.h"
#include "dialogMain.h"
#include "formQLC31.h"
#include "formQLC31Functions.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>

#include <utility>

namespace {
structCoolerPagesOptions& registeredOptions()
{
    static auto* options = new structCoolerPagesOptions; // never destroyed
    return *options;
}
} // namespace

void RegisterCoolerPages()
{
    structCoolerPagesOptions options;
    options.wiring.serviceProgram = QCoreApplication::applicationDirPath() + "/Qlc31Service";
    RegisterCoolerPages(options);
}

void RegisterCoolerPages(structCoolerPagesOptions options)
{
    InitFanPresets();
    registeredOptions() = options;
    const int period = options.feedPeriodMs;
    dialogMain::RegisterPageFactory(
        enumStackedWidgetPage_QLC31, [period](QWidget* parent) { return new formQLC31(parent, period); });
}

CQlc31CoolerWiring* AttachQlc31Wiring(dialogMain* window)
{
    return window != nullptr ? new CQlc31CoolerWiring(window, registeredOptions().wiring) : nullptr;
}

QWidget* CreateQlc31ProductCard()
{
    return new FormQlc31Product(nullptr);
}

CQlc31CoolerWiring::CQlc31CoolerWiring(dialogMain* window, structQlc31WiringOptions options)
    : QObject(window)
    , m_window(window)
    , m_options(std::move(options))
{
    CTraceScope scope("CQlc31CoolerWiring::CQlc31CoolerWiring", CTraceScope::Lifetime);
    setObjectName("Qlc31CoolerWiring");

    // libusb hot-plug: the cooler's arrivals and removals as they happen.
    if (UsbHotplugMonitor* hotplug = UsbHotplugMonitor::GetInstance()) {
        connect(hotplug, &UsbHotplugMonitor::deviceConnected, this, &CQlc31CoolerWiring::slot_deviceConnected);
        connect(hotplug, &UsbHotplugMonitor::deviceDisconnected, this, &CQlc31CoolerWiring::slot_deviceDisconnected);
        hotplug->start(QThread::InheritPriority);
    }
    // The polling monitor: its first scan reports a cooler already attached.
    if (USBMonitor* monitor = USBMonitor::GetInstance()) {
        connect(monitor, &USBMonitor::deviceConnected, this, &CQlc31CoolerWiring::OnDeviceConnected);
        connect(monitor, &USBMonitor::deviceDisconnected, this, &CQlc31CoolerWiring::OnDeviceDisconnected);
        monitor->AddDeviceToWatch(kVid, kPid);
        monitor->start(QThread::InheritPriority);
    }
    if (CUSBNetworkCenter* usb = CUSBNetworkCenter::GetInstance()) {
        connect(usb, &CUSBNetworkCenter::signalUsbDeviceLost, this, &CQlc31CoolerWiring::onUsbDeviceLost);
        // The send centre's raw-bytes signal goes to the USB link (once per
        // process, whichever window wires it first).
        connect(CQlc31DataSendCenter::GetInstance(), &CQlc31DataSendCenter::signal_SendData, usb,
            qOverload<QByteArray>(&CUSBNetworkCenter::slot_SendData),
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection));
    }
    connect(window, &dialogMain::signalBluetoothConnected, this, &CQlc31CoolerWiring::onBluetoothConnected,
        Qt::QueuedConnection);
    connect(window, &dialogMain::signalBluetoothDisconnect, this, &CQlc31CoolerWiring::onBluetoothDisconnect,
        Qt::QueuedConnection);
    connect(CQlc31LinkRequests::Instance(), &CQlc31LinkRequests::signalBluetoothActivelyDisconn, this,
        &CQlc31CoolerWiring::onBluetoothActivelyDisconn);
    connect(window, &dialogMain::signal_PageBuilt, this, [this](int pageIndex) { OnPageBuilt(pageIndex); });
    if (QRadioButton* nav = window->NavButton(enumStackedWidgetPage_QLC31)) {
        connect(nav, &QRadioButton::clicked, this, &CQlc31CoolerWiring::onCoolerTabChosen);
    }

    // A cooler left in its upgrade mode never links, so the cooler page, whose
    // settings page checks for it, would not be built: look for it here and
    // build the page when it is there.
    const structQlc31SettingOptions setting = Qlc31FunctionPageOptions().setting;
    if (setting.startupCheck) {
        m_upgradeModeSearch = std::thread([this, setting] {
            if (formQLC31Functions_Setting::FindCoolerInUpgradeMode(setting)) {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (m_window) {
                            m_window->Page(enumStackedWidgetPage_QLC31);
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
    }

    if (!m_options.serviceProgram.isEmpty()) {
        m_bServiceCloseArmed = true;
        QTimer::singleShot(m_options.serviceCloseDelayMs, this, &CQlc31CoolerWiring::closeServiceLater);
        QString error;
        if (!CStaticPubFunc::SetAutoRun(true, "Qlc31Service", m_options.serviceProgram, error, QString())) {
            WriteTraceLog("CQlc31CoolerWiring: Qlc31Service autostart not written: %s", error.toUtf8().constData());
        }
    }
}

CQlc31CoolerWiring::~CQlc31CoolerWiring()
{
    CTraceScope scope("CQlc31CoolerWiring::~CQlc31CoolerWiring", CTraceScope::Lifetime);
    m_bServiceCloseArmed = false;
    if (m_serviceCloser.joinable()) {
        m_serviceCloser.join();
    }
    if (m_upgradeModeSearch.joinable()) {
        m_upgradeModeSearch.join(); // one pass over the drive letters at most
    }
    if (UsbHotplugMonitor* hotplug = UsbHotplugMonitor::GetInstance()) {
        hotplug->StopMonitoring();
    }
    if (USBMonitor* monitor = USBMonitor::GetInstance()) {
        monitor->StopMonitoring();
    }
    if (!m_options.serviceProgram.isEmpty()) {
        // The background program takes the cooler over again. It holds nothing
        // of the program's terminal: its lines go to its own trace log.
        QProcess service;
        service.setProgram(m_options.serviceProgram);
        service.setStandardInputFile(QProcess::nullDevice());
        service.setStandardOutputFile(QProcess::nullDevice());
        service.setStandardErrorFile(QProcess::nullDevice());
        if (!service.startDetached()) {
            WriteTraceLog("CQlc31CoolerWiring: Qlc31Service could not be started");
        }
    }
}

void CQlc31CoolerWiring::closeServiceLater()
{
    if (!m_bServiceCloseArmed || m_serviceCloser.joinable()) {
        return;
    }
    // The close waits for the service's end: never on the GUI thread.
    const int closeWait = m_options.serviceCloseWaitMs;
    const int killWait = m_options.serviceKillWaitMs;
    m_serviceCloser = std::thread([closeWait, killWait] {
        if (!CloseQlc31ServiceByWindow(closeWait)) {
            KillQlc31ServiceProcesses(killWait);
        }
    });
}

void CQlc31CoolerWiring::callbackBluetoothConn(void* callbackParam)
{
    if (auto* window = static_cast<dialogMain*>(callbackParam)) {
        emit window->signalBluetoothConnected();
    }
}

void CQlc31CoolerWiring::callbackBluetoothDisconn(void* callbackParam)
{
    if (auto* window = static_cast<dialogMain*>(callbackParam)) {
        emit window->signalBluetoothDisconnect();
    }
}

bool CQlc31CoolerWiring::callbackBluetoothRecv(void*, void* data, int dataSize)
{
    if (data == nullptr || dataSize <= 0) {
        WriteTraceLog("CQlc31CoolerWiring::callbackBluetoothRecv: refused %p, %d bytes", data, dataSize);
        return false;
    }
    return CQlc31DataProcessCenter::AddDataToProcessS(QByteArray(static_cast<const char*>(data), dataSize));
}

void CQlc31CoolerWiring::OnDeviceConnected(quint16 vid, quint16 pid)
{
    CTraceScope scope("CQlc31CoolerWiring::OnDeviceConnected");
    usbArrival(vid, pid);
}

void CQlc31CoolerWiring::OnDeviceDisconnected(quint16 vid, quint16 pid)
{
    CTraceScope scope("CQlc31CoolerWiring::OnDeviceDisconnected");
    usbRemoval(vid, pid);
}

void CQlc31CoolerWiring::slot_deviceConnected(int iVid, int iPid)
{
    WriteTraceLog("dialogMain::slot_deviceConnected %d iVid(0x%04X) iPid(0x%04X)", __LINE__, iVid, iPid);
    usbArrival(static_cast<quint16>(iVid), static_cast<quint16>(iPid));
}

void CQlc31CoolerWiring::slot_deviceDisconnected(int iVid, int iPid)
{
    WriteTraceLog("dialogMain::slot_deviceDisconnected %d iVid(0x%04X) iPid(0x%04X)", __LINE__, iVid, iPid);
    usbRemoval(static_cast<quint16>(iVid), static_cast<quint16>(iPid));
}

void CQlc31CoolerWiring::onUsbDeviceLost()
{
    CTraceScope scope("CQlc31CoolerWiring::onUsbDeviceLost");
    usbRemoval(kVid, kPid);
}

void CQlc31CoolerWiring::usbArrival(quint16 vid, quint16 pid)
{
    if (vid != kVid || pid != kPid) {
        return;
    }
    // Both monitors report the same arrival: an open cooler is kept as it is,
    // since reopening would drop the packets in flight.
    CUSBNetworkCenter* usb = CUSBNetworkCenter::GetInstance();
    if (m_connType == 1 && usb != nullptr && usb->Worker() != nullptr && usb->Worker()->isOpen()) {
        WriteTraceLog("CQlc31CoolerWiring: QLC31 already open, arrival ignored");
        return;
    }
    if (!CUSBNetworkCenter::ConnectDeviceS(vid, pid)) {
        WriteTraceLog("connect to usb QLC31 failed.");
        return;
    }
    Qlc31LinkUp();
    setConnType(1);
    WriteTraceLog("QLC31 connected.");
}

void CQlc31CoolerWiring::usbRemoval(quint16 vid, quint16 pid)
{
    if (vid != kVid || pid != kPid || m_connType != 1) {
        return;
    }
    WriteTraceLog("QLC31 disconnected.");
    // The worker's read loop must not keep running on a device that is gone.
    CUSBNetworkCenter::DisconnectDeviceS();
    // A Bluetooth link that is still up takes over at once: nothing was lost.
    Qlc31LinkDown(!CQlc31BleLink::IsUpS());
}

void CQlc31CoolerWiring::onBluetoothConnected()
{
    if (m_connType == 1) {
        return;
    }
    m_bUserDropsBluetooth = false;
    Qlc31LinkUp();
    setConnType(2);
}

void CQlc31CoolerWiring::onBluetoothDisconnect()
{
    if (m_connType == 2) {
        // A drop the user asked for is no news to the user.
        Qlc31LinkDown(!std::exchange(m_bUserDropsBluetooth, false));
    }
}

void CQlc31CoolerWiring::onBluetoothConnCancel()
{
    CTraceScope scope("CQlc31CoolerWiring::onBluetoothConnCancel");
    // The attempt is given up: the BLE link stops and the cooler is dropped
    // here at once, not when (or if) the adapter reports it.
    if (CQlc31BleLink* ble = CQlc31BleLink::Instance()) {
        ble->Cancel();
    }
    if (m_connType == 2) {
        CIniAccess::SetValue("isBluetoothLast", "0");
        Qlc31LinkDown(false);
    }
}

void CQlc31CoolerWiring::onBluetoothActivelyDisconn()
{
    CTraceScope scope("CQlc31CoolerWiring::onBluetoothActivelyDisconn");
    CIniAccess::SetValue("isBluetoothLast", "0");
    m_bUserDropsBluetooth = true;
    // The BLE link tells the cooler, stops a moment later and reports the
    // link down itself; the link-down then drops the cooler.
    if (CQlc31BleLink* ble = CQlc31BleLink::Instance()) {
        ble->ActiveDisconnect();
    } else {
        CQlc31DataSendCenter::qlc31_bluetooth_actively_disconn();
    }
}

void CQlc31CoolerWiring::onCoolerTabChosen()
{
    CTraceScope scope("CQlc31CoolerWiring::onCoolerTabChosen");
    // The window has shown the cooler page on the same click.
    CQlc31DataSendCenter::qlc31_get_on_off_status();
    if (formQLC31* page = coolerPage()) {
        page->StartSystemInfoIssue();
    }
}

formQLC31* CQlc31CoolerWiring::coolerPage() const
{
    return m_window.isNull() ? nullptr : qobject_cast<formQLC31*>(m_window->BuiltPage(enumStackedWidgetPage_QLC31));
}

void CQlc31CoolerWiring::OnPageBuilt(int pageIndex)
{
    if (pageIndex == enumStackedWidgetPage_Homepage && m_connType != 0 && !m_window.isNull()) {
        SetQlc31ProductCard(true);
        emit m_window->signalQlc31ConnTypeChanged(m_connType);
    }
}

void CQlc31CoolerWiring::SetQlc31ProductCard(bool present)
{
    QWidget* home = m_window.isNull() ? nullptr : m_window->BuiltPage(enumStackedWidgetPage_Homepage);
    const char* method = present ? "AddQlc31Product" : "RemoveQlc31Product";
    if (home == nullptr
        || home->metaObject()->indexOfMethod(present ? "AddQlc31Product(QWidget*)" : "RemoveQlc31Product()") < 0) {
        return;
    }
    if (present) {
        QMetaObject::invokeMethod(home, method, Q_ARG(QWidget*, m_window.data()));
    } else {
        QMetaObject::invokeMethod(home, method);
    }
}

void CQlc31CoolerWiring::setConnType(int type)
{
    m_connType = type;
    CQlc31DataSendCenter::SetConnType(type);
    if (!m_window.isNull()) {
        emit m_window->signalQlc31ConnTypeChanged(type);
    }
}

void CQlc31CoolerWiring::Qlc31LinkUp()
{
    CTraceScope scope("CQlc31CoolerWiring::Qlc31LinkUp");
    if (m_window.isNull()) {
        return;
    }
    if (QRadioButton* nav = m_window->NavButton(enumStackedWidgetPage_QLC31)) {
        nav->show();
    }
    SetQlc31ProductCard(true);
    // The cooler page carries the system-information feed: it is built with the link.
    if (auto* page = qobject_cast<formQLC31*>(m_window->Page(enumStackedWidgetPage_QLC31))) {
        page->StartSystemInfoIssue();
    }
    QTimer::singleShot(m_options.initConfigDelayMs, this, [this] {
        if (m_window.isNull()) {
            return;
        }
        emit m_window->signalQlc31GetInitConfig();
        CQlc31DataSendCenter::qlc31_get_lcd_screen_switch();
        CQlc31DataSendCenter::qlc31_get_firmware_version();
        CQlc31DataSendCenter::qlc31_get_on_off_status();
    });
}

void CQlc31CoolerWiring::Qlc31LinkDown(bool tellUser)
{
    CTraceScope scope("CQlc31CoolerWiring::Qlc31LinkDown");
    if (m_window.isNull()) {
        return;
    }
    QRadioButton* nav = m_window->NavButton(enumStackedWidgetPage_QLC31);
    if (nav != nullptr && nav->isChecked()) {
        if (QRadioButton* home = m_window->NavButton(enumStackedWidgetPage_Homepage)) {
            home->setChecked(true);
        }
        m_window->PageStack()->setCurrentIndex(dialogMain::ReadStartPage());
    }
    if (nav != nullptr) {
        nav->hide();
    }
    SetQlc31ProductCard(false);
    // A save of the user's still waiting for the cooler is told once, with
    // the removal, as not saved; the requests the removal cut say nothing.
    bool saveCut = false;
    if (formQLC31* page = coolerPage()) {
        page->StopSystemInfoIssue();
        if (formQLC31Functions* functions = page->Functions()) {
            for (int i = enumPageIndex_Cooling; i <= enumPageIndex_Setting; ++i) {
                if (auto* base = dynamic_cast<FormQlc31FunctionsBase*>(functions->Page(i))) {
                    saveCut = base->ForgetCutSave() || saveCut;
                }
            }
        }
    }
    setConnType(0);
    // A cooler that went away is told, not just hidden (as the mouse is).
    if (saveCut) {
        CoolerPages::Toast(tr("散热器已断开连接，更改未保存"), m_window.data());
    } else if (tellUser) {
        CoolerPages::Toast(tr("散热器已断开连接"), m_window.data());
    }
}
