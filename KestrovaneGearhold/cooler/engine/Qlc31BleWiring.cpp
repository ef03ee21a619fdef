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
    if (auto* processing = window->findChild<DialogProcessing*>())
        QObject::connect(processing, &DialogProcessing::signalCancel, link, &CQlc31BleLink::Cancel);
    dialogMain::SetAddBluetoothDeviceHook(
        [](QWidget* mainWindow) { Qlc31BluetoothGuide(mainWindow, CQlc31DataSendCenter::ConnType()); });
    link->Start();
    return link;
}
