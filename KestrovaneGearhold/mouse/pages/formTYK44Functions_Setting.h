// The mouse's settings page: device name, shell colour, firmware version and
// the firmware update (version file, consent, wired and charged mouse, MD5-
// checked download, the reset into update mode, then the burn tool).
#pragma once

#include "CMyWidget.h"
#include "DoEverythingCenter.h"
#include "TYK44JsonInfo.h"
#include "WebServiceAccessCenter.h"

class QComboBox;
class QLabel;
class QPushButton;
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

public slots:
    void on_btnCheckUpdates_clicked();
    void on_comboBoxTYK44SkinSetting_currentIndexChanged(int index);
    void slot_NoticeComplete_get_tlv(QString strMissionGUID, bool bSuccessful, struct_get_tlv_JsonInfo info);
    void slot_NoticeComplete_set_vendor_defined(
        QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful);
    void slot_NoticeComplete_DownloadToFile(QString strMissionGUID, enumDownloadToFileResult result);
    void slot_NoticeComplete_ExecuteCmdAndGetStdOutput(
        QString strMissionGUID, QString qstrStdOutput, enumExecuteCmdAndGetStdOutputResult result);

private:
    void VersionFileArrived();
    void StartFirmwareDownload();
    void Fail(const QString& why);

    formTYK44_DeviceShow* m_pDeviceShow = nullptr;
    const int m_iBurnLimitMs;
    QString m_strVersionMission;
    QString m_strVersionFilePath;
    QString m_strRecheckMission; // status read right before the update
    QString m_strFirmwareMission;
    QString m_strFirmwareFilePath;
    QString m_strFirmwareURL;
    QString m_strFirmwareMD5;
    QString m_strResetMission;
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
