// Cooler settings page: the device card, the cooler's name, its two power
// options with hover tips, its firmware version with the update check, and
// the factory reset. The firmware update (version file, question, image
// download, upgrade mode, burn under a progress dialog) and a start-up check
// for a cooler already waiting in upgrade mode live here as well.
#pragma once

#include "CMyWidget.h"
#include "FormQlc31FunctionsBase.h"
#include "JlUfwUpgrader.h"
#include "Qlc31FirmwareVersionFile.h"
#include "Qlc31Replies.h"
#include "WebServiceAccessCenter.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class DialogProgressBar;
class formQLC31_DeviceShow;

struct structQlc31SettingOptions {
    bool startupCheck = true; // look for a cooler in upgrade mode when built
    QString upgradeLibrary; // empty: the program folder's
    int letterWaitMs = 100;
    int searchLimitMs = 10000;
    int retryDelayMs = 100;
    QString checkImage; // empty: "Qlc31UfwCheck.data" in the program folder
};

class formQLC31Functions_Setting : public CMyWidget, public FormQlc31FunctionsBase {
    Q_OBJECT
public:
    explicit formQLC31Functions_Setting(QWidget* parent = nullptr, structQlc31SettingOptions options = {});
    ~formQLC31Functions_Setting() override;

    void RetranslateUI() override;

    // Downloaded files, fixed names in the download cache folder.
    static QString VersionFilePath();
    static QString FirmwarePath();
    static QString VersionFileUrl();

    void StartAutomaticCheck();
    void StartManualCheck(bool resume);
    int ConnType() const { return m_connType; }
    bool HasRedDot() const;
    QString DeviceFirmwareVersion() const { return m_deviceVersion; }
    QCheckBox* FollowPcBox() const { return checkBoxSmart_start_and_stop; }
    QCheckBox* StartOnPowerBox() const { return checkBoxPowerOnSelfStarting; }
    QLabel* VersionLabel() const { return labelDeviceFirmwareVersion; }
    QPushButton* CheckUpdatesButton() const { return btnCheckUpdates; }
    QPushButton* FactoryResetButton() const { return btnRestoreToFactorySettings; }
    DialogProgressBar* ProgressDialog() const { return m_pProgress; }
    bool StartupCheckDone() const { return m_startupDone.load(); }

    // Looks once for a cooler waiting in its upgrade mode whose product and
    // vendor ids are the check image's (any thread; takes seconds). A missing
    // check image is told once per process, as a warning.
    static bool FindCoolerInUpgradeMode(const structQlc31SettingOptions& options);

    // The upgrader's callbacks (its worker thread): hand the value to the page.
    static void UpgradeProgress(int value, void* page);

signals:
    void signalRestoreFactorySettings();
    void signalUpgradeProgress(int value);

public slots:
    void on_btnCheckUpdates_clicked();
    void on_btnRestoreToFactorySettings_clicked();
    void slot_get_firmware_version(structQlc31GetFirmwareVersionResponse response);
    void slot_restore_factory_settings(structQlc31RestoreFactorySettingsResponse response);
    void slot_set_on_off_status(structQlc31SetOnOffStatusResponse response);
    void slot_NoticeComplete_DownloadToFile(QString missionId, enumDownloadToFileResult result);
    void slot_enter_boot_mode(structQlc31EnterBootModeResponse response);
    void slotUpgradeProgress(int value);

private slots:
    void onConnTypeChanged(int type);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildOptionGrid(QWidget* widget, QVBoxLayout* column);
    void connectSignals();
    void onAutomaticCheckDownloaded(enumDownloadToFileResult result, bool english);
    void onManualCheckDownloaded(enumDownloadToFileResult result);
    void onFirmwareDownloaded(enumDownloadToFileResult result);
    void onOnOffReply(structQlc31GetOnOffStatusResponse response);
    void onFollowPcToggled(bool on);
    void onStartOnPowerToggled(bool on);
    bool readVersionFile(structQlc31FirmwareVersionFile& file) const;
    QString knownVersion() const;
    static bool hasUpdateHost();
    void downloadFirmware();
    void startUpgrade();
    void setRedDot(bool on);
    void networkMessage();
    void startupCheck();

    structQlc31SettingOptions m_options;
    int m_connType = 0;
    QString m_deviceVersion;
    QString m_manualMission;
    QString m_autoMission;
    QString m_firmwareMission;
    bool m_bResume = false;
    bool m_bRedDot = false;
    DialogProgressBar* m_pProgress = nullptr;
    std::unique_ptr<JlUfwUpgrader> m_upgrader;
    std::thread m_startupThread;
    std::atomic<bool> m_startupDone { false };

    formQLC31_DeviceShow* m_pCard;
    QLabel* labelFunctionName;
    QLabel* labelSeparator;
    QLabel* labelDeviceNameTitle;
    QLabel* labelDeviceName;
    QLabel* labelTitle_Smart_start_and_stop;
    QLabel* labelTips_Smart_start_and_stop = nullptr;
    QCheckBox* checkBoxSmart_start_and_stop;
    QLabel* labelTitle_PowerOnSelfStarting;
    QLabel* labelTips_PowerOnSelfStarting = nullptr;
    QCheckBox* checkBoxPowerOnSelfStarting;
    QLabel* labelDeviceFirmwareVersionTitle;
    QLabel* labelDeviceFirmwareVersion;
    QPushButton* btnCheckUpdates;
    QPushButton* btnRestoreToFactorySettings;
};
