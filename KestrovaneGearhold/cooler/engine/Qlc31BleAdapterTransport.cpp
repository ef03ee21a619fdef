/*
 * Hands the packet's bytes to the BLE adapter in one write and returns the adapter's own result to
 * the caller.
 */
#include "Qlc31BleAdapterTransport.h"

#include "BluetoothAdapter.h"
#include "Qlc31DataSendCenter.h"

bool Qlc31BleAdapterTransport::SendData(const QByteArray& packet)
{
    return bluetoothAdapterSendDataResult(packet.constData(), static_cast<int>(packet.size()));
}

void Qlc31BleAdapterTransport::Install()
{
    CQlc31DataSendCenter::SetBleTransport(std::make_shared<Qlc31BleAdapterTransport>());
}
