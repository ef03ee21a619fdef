#include "Qlc31BleWiring.h"

#include "DialogProcessing.h"
#include "Qlc31BleLink.h"
#include "Qlc31BluetoothGuide.h"
#include "Qlc31DataSendCenter.h"
#include "dialogMain.h"

CQlc31BleLink* AttachQlc31BleLink(dialogMain* window, int activeDisconnStopMs)
{
    if (window == nullptr)
        return nullptr;
    auto* link = new CQlc31BleLink(window, activeDisconnStopMs);
    // The processing dialog of a Bluetooth connection attempt: the window's
    // child, never shown by the window itself; its cancel gives the attempt up.
    auto* processing = window->findChild<DialogProcessing*>();
    if (processing == nullptr) {
        processing = new DialogProcessing(window);
        processing->hide();
    }
    // The window's cooler wiring, when attached, gives the attempt up as a
    // whole (link stopped, cooler dropped); without it the link alone stops.
    QObject* wiring = window->findChild<QObject*>("Qlc31CoolerWiring");
    if (wiring != nullptr && wiring->metaObject()->indexOfSlot("onBluetoothConnCancel()") >= 0) {
        QObject::connect(processing, SIGNAL(signalCancel()), wiring, SLOT(onBluetoothConnCancel()));
    } else {
        QObject::connect(processing, &DialogProcessing::signalCancel, link, &CQlc31BleLink::Cancel);
    }
    // The home page says why Bluetooth is unavailable while the agent's port
    // is held, whether it is built now or later.
    const auto showState = [window, link] {
        QWidget* home = window->BuiltPage(enumStackedWidgetPage_Homepage);
        if (home == nullptr || home->metaObject()->indexOfSlot("SetBluetoothPortHeld(int,QString)") < 0)
            return;
        QString owner;
        const int port = link->AgentPortHeld(&owner);
        QMetaObject::invokeMethod(home, "SetBluetoothPortHeld", Q_ARG(int, port), Q_ARG(QString, owner));
    };
    QObject::connect(link, &CQlc31BleLink::signalAgentPortHeldChanged, link, showState);
    QObject::connect(window, &dialogMain::signal_PageBuilt, link, [showState](int pageIndex, QWidget*) {
        if (pageIndex == enumStackedWidgetPage_Homepage)
            showState();
    });
    dialogMain::SetAddBluetoothDeviceHook(
        [](QWidget* mainWindow) { Qlc31BluetoothGuide(mainWindow, CQlc31DataSendCenter::ConnType()); });
    link->Start();
    return link;
}
