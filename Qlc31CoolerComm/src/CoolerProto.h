// The cooler library's command encoder and reply fan-out. Every request export
// has one builder here: it lays out the command's packet and hands it, on the
// calling thread, to the host's send-command callback, whose result it returns
// (0 when none is registered). Replies decoded by the parser thread reach the
// host's receive-command callback through the forwarders wired by WireParser.
// Stateless apart from the two callbacks, each with its own user pointer.
#pragma once

#include "Qlc31CoolerComm.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>

class CUSBDataProcessCenter;

class CoolerProto : public QObject {
    Q_OBJECT
public:
    CoolerProto();
    ~CoolerProto() override;

    // The library's one encoder (never destroyed).
    static CoolerProto& Instance();

    void RegisterRecvCmd(Qlc31RecvCmdCallback callback, void* user);
    void RegisterSendCmd(Qlc31SendCmdCallback callback, void* user);

    // Connects the parser's reply signals (direct connections) to the
    // forwarders; later calls do nothing.
    void WireParser(CUSBDataProcessCenter* parser);

    // Hands one packet to the send-command callback; its result, or 0 without
    // a callback or for an empty packet.
    int Send(const QByteArray& packet);
    // Hands one reply record to the receive-command callback, when registered.
    void Deliver(int command, const void* record);

    int GetFirmwareVersion();
    int EnterBootMode();
    int RestoreFactorySettings();
    int SetRgbLightingSwitch(int v);
    int GetRgbLightingSwitch();
    int SetRgbLightingEffects(const structQlc31RgbLightingEffects& effects);
    int GetCurRgbLightingEffects();
    int GetAnyRgbLightingEffects(int a, int b);
    int SetFanSwitch(int v);
    int SetCoolingSource(int v);
    int GetCoolingSource();
    int SetCoolingConfig(const structQlc31CoolingConfig& config);
    int GetCurCoolingConfig();
    int GetAnyCoolingConfig(int a, int b);
    int SetDeviceSwitch(int v);
    int SetLcdScreenSwitch(int v);
    int GetLcdScreenSwitch();
    int SetLcdShowPos(const structQlc31LcdShowPos& pos);
    int IssueSystemInfo(const std::vector<structSystemInfoItem>& items);
    int FactoryTestSetLight(int v);
    int FactoryTestSetFan(int v);
    int FactoryTestSetMode(int v);
    int FactoryTestKeyPress();
    int FactoryTestSetScreen(int v);

private:
    QMutex m_mutex; // guards the four values below
    Qlc31RecvCmdCallback m_recvCmd = nullptr;
    void* m_recvUser = nullptr;
    Qlc31SendCmdCallback m_sendCmd = nullptr;
    void* m_sendUser = nullptr;
    bool m_bWired = false;
};
