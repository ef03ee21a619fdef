// The main window's mouse wiring: hot-plug registration, opening the mouse at
// start and on every arrival or removal (and telling when the mouse's
// firmware-update interface arrives), showing it once its status reply came,
// the settings reads and the temperature poll, and the refresh of the burn
// tool's package. Mouse presence is decided by the access centre's replies only.
#pragma once

#include "DoEverythingCenter.h"
#include "TYK44JsonInfo.h"
#include "WebServiceAccessCenter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <string>

class QTimer;
class dialogMain;

class CTyk44MouseWiring : public QObject {
    Q_OBJECT
public:
    // Attached as a child of the window; the poll period is the window's DevicePollMs().
    explicit CTyk44MouseWiring(dialogMain* window);
    ~CTyk44MouseWiring() override;

    // The wiring a window carries (null: none attached).
    static CTyk44MouseWiring* Of(const dialogMain* window);
    // The burn tool refreshed from the update host is the user's own copy, in
    // the download cache folder (the program folder may be read-only and shared
    // by several users); until one is there, the tool installed with the
    // program serves. The own copy is run only as a plain program file of
    // this user's that group and others cannot write, in a folder of the
    // user's own (no link on the way); otherwise the installed tool runs and
    // the trace log says why.
    static QString BurnToolFolder();
    static QString BurnToolProgram();

    // Pointerwire's hot-plug callback: it only posts the text to the wiring on
    // the GUI thread.
    static void Pointerwire_HotplugCallback(const char* text);
    // "Adding:369B_0253" / "Removing:..." -> arrival flag, vendor and product id;
    // false for any other text.
    static bool ParseHotplugText(const QString& text, bool& adding, int& vendorId, int& productId);

    QTimer* PollTimer() const { return m_pTimer_GetTYK44MouseInfo; }
    bool Shown() const { return m_bTyk44Shown; }

signals:
    // The mouse's firmware-update interface (vendor 0x1111) arrived on the bus.
    void signal_UpdateInterfaceArrived(int productId);

public slots:
    void slot_Tyk44HotplugText(QString text);
    void slot_NoticeComplete_get_dll_version(QString strMissionGUID, QString strVersion);
    void slot_NoticeComplete_devices_open(QString strMissionGUID, struct_devices_open_JsonInfo info);
    void slot_NoticeComplete_get_tlv(QString strMissionGUID, bool bSuccessful, struct_get_tlv_JsonInfo info);
    void slot_NoticeComplete_get_device_info(
        QString strMissionGUID, bool bSuccessful, struct_get_device_info_JsonInfo info);
    void slot_NoticeComplete_get_opened_dev_count(QString strMissionGUID, int i_opened_dev_count);
    void slot_NoticeComplete_get_opened_devlist(QString strMissionGUID, struct_get_opened_devlist_JsonInfo info);
    void slot_NoticeComplete_DownloadToFile(QString strMissionGUID, enumDownloadToFileResult result);
    void slot_NoticeComplete_Uncompress(QString strMissionGUID, enumUncompressResult result);

private:
    // Connected by hand; not a slot, so no automatic slot naming warns about it.
    void on_Timer_timeout_GetTYK44MouseInfo();
    void OpenTyk44();
    void SetTyk44ProductCard(bool present);
    // A page built after the mouse was shown gets what it missed.
    void OnPageBuilt(int pageIndex, QWidget* page);
    void DownloadFlashsmithPackage(std::string url, std::string md5);

    QPointer<dialogMain> m_window;
    int m_iTyk44PollMs = 3000;
    QTimer* m_pTimer_GetTYK44MouseInfo = nullptr;
    int m_iTyk44PollTicks = 0;
    // The temperature read of the last tick is still unanswered.
    bool m_bTemperaturePollPending = false;
    bool m_bTyk44Shown = false;
    QString m_strMissionGUID_get_tlv;
    struct_get_tlv_JsonInfo m_lastTlv; // the status that showed the mouse
    QString m_strMissionGUID_get_dll_version;
    QString m_strMissionGUID_FlashsmithPackage;
    QString m_strMissionGUID_FlashsmithUnpack;
    std::string m_strFlashsmithPackagePath;
    QStringList m_listTyk44AccessProblemsShown;
};

// Registers the mouse wiring with the main window: every window built after
// this carries one. Once at start-up; registering again changes nothing.
void RegisterTyk44Wiring();
