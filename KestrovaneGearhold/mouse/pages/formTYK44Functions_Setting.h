// The mouse's settings page: device name, shell colour, firmware version and
// the firmware update (version file, consent, wired and charged mouse, MD5-
// checked download, the reset into update mode, then the burn tool once the
// mouse's update interface arrived).
#pragma once

#include "CMyWidget.h"
#include "DoEverythingCenter.h"
#include "TYK44JsonInfo.h"
#include "WebServiceAccessCenter.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class formTYK44_DeviceShow;

class formTYK44Functions_Setting : public CMyWidget {
    Q_OBJECT
public:
    // burnLimitMs: longest run of the burn tool (it bounds its own waits well
    // below this, so it is never stopped in the middle of a write).
    explicit formTYK44Functions_Setting(QWidget* parent, int burnLimitMs = 120000);
    void SwitchSkinEvent(enumSkin skin, enumLanguage language) override;
    void RetranslateUI() override;

    QComboBox* comboBoxTYK44SkinSetting = nullptr;
    QLabel* labelDeviceFirmwareVersion = nullptr;
    QPushButton* btnCheckUpdates = nullptr;
    formTYK44_DeviceShow* DeviceShow() const { return m_pDeviceShow; }
    QString FirmwareVersion() const { return m_qstrFirmwareVersion; }
    int Battery() const { return m_iBattery; }
    int ConnectionKind() const { return m_iConnectionKind; }

    // "a.b.c" becomes "a.b.c.0" so three-part versions compare with four-part ones.
    static QString NormalisedVersion(const QString& version);
    static QString VersionFileAddress();
    // How long the page waits after the reset command for the mouse's update
    // interface before it gives up (15 s unless changed; read at each reset).
    static void SetUpdateModeWaitMs(int ms);
    bool AwaitingUpdateMode() const { return m_bAwaitingUpdateMode; }

public slots:
    void on_btnCheckUpdates_clicked();
    void on_comboBoxTYK44SkinSetting_currentIndexChanged(int index);
    void slot_NoticeComplete_get_tlv(QString strMissionGUID, bool bSuccessful, struct_get_tlv_JsonInfo info);
    void slot_Tyk44UpdateInterfaceArrived(int productId);
    void slot_NoticeComplete_DownloadToFile(QString strMissionGUID, enumDownloadToFileResult result);
    void slot_NoticeComplete_ExecuteCmdAndGetStdOutput(
        QString strMissionGUID, QString qstrStdOutput, enumExecuteCmdAndGetStdOutputResult result);

private:
    void VersionFileArrived();
    void StartFirmwareDownload();
    void ResetIntoUpdateMode();
    void UpdateModeTimedOut();
    void StartBurnTool();
    // Trace line `why`; the user sees `text` ("固件升级失败" when empty).
    void Fail(const QString& why, const QString& text = QString());

    formTYK44_DeviceShow* m_pDeviceShow = nullptr;
    const int m_iBurnLimitMs;
    QString m_strVersionMission;
    QString m_strVersionFilePath;
    QString m_strRecheckMission; // status read right before the update
    QString m_strFirmwareMission;
    QString m_strFirmwareFilePath;
    QString m_strFirmwareURL;
    QString m_strFirmwareMD5;
    QTimer* m_pUpdateModeTimer = nullptr;
    bool m_bAwaitingUpdateMode = false; // the reset went out; the update interface has not come yet
    QString m_strBurnMission;
    QString m_qstrFirmwareVersion;
    int m_iBattery = 0;
    int m_iConnectionKind = -1; // unknown until a status reply came
    QLabel* labelFunctionName = nullptr;
    QLabel* labelDeviceNameTitle = nullptr;
    QLabel* labelDeviceName = nullptr;
    QLabel* labelTYK44SkinSettingTitle = nullptr;
    QLabel* labelDeviceFirmwareVersionTitle = nullptr;
};
