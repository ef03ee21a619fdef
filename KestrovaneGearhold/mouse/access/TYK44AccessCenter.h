// The single door to the mouse: a centre thread that runs every call into
// Pointerwire in queue order, waits (up to the reply wait, 1500 ms) for the JSON
// reply that answers it, turns it into its record and reports the mission.
//
// Replies are matched to their request: by command (0x02 device information,
// 0x50 device status, 0xDF vendor records, 0x4A macro chunks), by device id and,
// for vendor records, by tag (the write tag or the write tag + 1). A report the
// mouse sends on its own, or the late reply of a mission that already timed out,
// never completes another mission; a mission without its reply completes with
// the flag false and an empty record.
#pragma once

#include "MissionCenter.h"
#include "TYK44JsonInfo.h"

#include <QMetaType>
#include <QString>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

using structTYK44AccessCenterMission = structCenterMission;

// Mission id of the main window's periodic temperature read (GUI thread only):
// the temperature page takes set_vendor_defined completions with this id as its own.
extern QString g_qstrTemperaturePollMissionGUID;

struct struct_devices_open_Parameter {
    structDevicesOpenRow rows[6];
    int32_t iRows = 0;
};
struct struct_get_device_info_Parameter {
    int32_t i_device_id = 0;
};
struct struct_set_vendor_defined_Parameter {
    int32_t i_device_id = 0;
    uint8_t i_data_size = 0;
    std::vector<uint8_t> p_data; // the caller's bytes, copied
};
struct struct_get_tlv_Parameter {
    int32_t i_device_id = 0;
};
struct struct_set_macro_Parameter {
    int32_t i_device_id = 0;
    int32_t i_macro_index = 2;
    int32_t i_offset = 0;
    int32_t i_macro_length = 55;
    std::string p_data; // hexadecimal text
};

// What a reply must carry to answer a request.
struct structTYK44ReplyExpectation {
    int32_t iCommandId = -1; // -1: any
    int64_t i64DeviceId = -1; // -1: any
    int32_t iVendorTag = -1; // -1: no tag check; else the tag the request sent
    bool operator==(const structTYK44ReplyExpectation& o) const
    {
        return iCommandId == o.iCommandId && i64DeviceId == o.i64DeviceId && (iVendorTag & ~1) == (o.iVendorTag & ~1)
            && (iVendorTag < 0) == (o.iVendorTag < 0);
    }
};

class CTYK44AccessCenter : public CMissionCenterBase, public CCenterSingleton<CTYK44AccessCenter> {
    Q_OBJECT
public:
    enum {
        eiMissionType_get_dll_version = 0,
        eiMissionType_devices_open = 1,
        eiMissionType_get_device_info = 2,
        eiMissionType_get_opened_dev_count = 3,
        eiMissionType_get_opened_devlist = 4,
        eiMissionType_set_vendor_defined = 5,
        eiMissionType_get_tlv = 6,
        eiMissionType_set_macro = 7,
    };
    static constexpr int kMaxOpenRows = 6;

    // replyWaitMs: longest wait for a reply; openSettleMs: pause before an open
    // (the interfaces of a mouse just plugged settle first).
    explicit CTYK44AccessCenter(int replyWaitMs = 1500, int openSettleMs = 1000, int idleWaitMs = 60000);
    ~CTYK44AccessCenter() override;

    // The process's centre (created on first use); registers the JSON callback.
    static CTYK44AccessCenter* Init();
    static bool AddMissionToTYK44AccessCenter(const structTYK44AccessCenterMission& mission);

    // Requests: each writes the new mission id before queueing and returns true.
    // Device id 0 means the current device (as it is when the request is made).
    // devices_open refuses a row count outside 0..6 (false, empty id, nothing queued).
    static bool devices_open(QString& strMissionGUID, const structDevicesOpenRow* rows, int32_t rowCount);
    static bool get_device_info(QString& strMissionGUID, int32_t deviceId);
    static bool get_tlv(QString& strMissionGUID, int32_t deviceId);
    static bool set_vendor_defined(QString& strMissionGUID, uint8_t length, const uint8_t* bytes, int32_t deviceId);
    static bool set_macro(QString& strMissionGUID, uint8_t macroIndex, int32_t offset, int32_t length,
        const char* hexText, int32_t deviceId);

    // Mission builders of the requests (and of the types without a request).
    static bool devices_openMission(
        const structDevicesOpenRow* rows, int32_t rowCount, structTYK44AccessCenterMission& mission);
    static structTYK44AccessCenterMission get_device_infoMission(int32_t deviceId);
    static structTYK44AccessCenterMission get_tlvMission(int32_t deviceId);
    static structTYK44AccessCenterMission set_vendor_definedMission(
        uint8_t length, const uint8_t* bytes, int32_t deviceId);
    static structTYK44AccessCenterMission set_macroMission(
        uint8_t macroIndex, int32_t offset, int32_t length, const char* hexText, int32_t deviceId);
    static structTYK44AccessCenterMission PlainMission(int type);

    // The JSON callback registered with Pointerwire: copies the text and wakes
    // the waiting mission; nothing else runs on the library's thread.
    static void Pointerwire_callback_json(const char* json);

    static int32_t CurrentDeviceId();

    // True when text is a reply that answers a request expecting e.
    static bool IsReplyTo(const std::string& text, const structTYK44ReplyExpectation& e);
    // The device id picked from an open's list: the first 0x0253 entry, else the
    // first entry, else 0.
    static int32_t ChooseCurrentDevice(const struct_devices_open_JsonInfo& info);
    // Interfaces of the mice the rows name that are present but cannot be opened
    // (no permission on the hidraw node, say): "node: reason" lines.
    static std::vector<std::string> InaccessibleMice(const structDevicesOpenRow* rows, int32_t rowCount);

signals:
    void signal_NoticeCompleteSingleTYK44AccessCenterMission(
        structTYK44AccessCenterMission structTYK44AccessCenterMissionThis);
    void signal_NoticeComplete_get_dll_version(QString strMissionGUID, QString strVersion);
    void signal_NoticeComplete_devices_open(QString strMissionGUID, struct_devices_open_JsonInfo info);
    void signal_NoticeComplete_get_device_info(
        QString strMissionGUID, bool bSuccessful, struct_get_device_info_JsonInfo info);
    void signal_NoticeComplete_get_opened_dev_count(QString strMissionGUID, int i_opened_dev_count);
    void signal_NoticeComplete_get_opened_devlist(QString strMissionGUID, struct_get_opened_devlist_JsonInfo info);
    void signal_NoticeComplete_set_vendor_defined(
        QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful);
    void signal_NoticeComplete_get_tlv(QString strMissionGUID, bool bSuccessful, struct_get_tlv_JsonInfo info);
    void signal_NoticeComplete_set_macro(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeCompleteAllTYK44AccessCenterMission();

protected:
    bool ExecuteMission(structCenterMission& mission, bool& known) override;
    void NoticeSingle(const structCenterMission& mission) override;
    void NoticeAll() override;
    void OnStopRequested() override;

private:
    bool ExecuteMission_get_dll_version(structTYK44AccessCenterMission& mission);
    bool ExecuteMission_devices_open(structTYK44AccessCenterMission& mission);
    bool ExecuteMission_get_device_info(structTYK44AccessCenterMission& mission);
    bool ExecuteMission_get_opened_dev_count(structTYK44AccessCenterMission& mission);
    bool ExecuteMission_get_opened_devlist(structTYK44AccessCenterMission& mission);
    bool ExecuteMission_set_vendor_defined(structTYK44AccessCenterMission& mission);
    bool ExecuteMission_get_tlv(structTYK44AccessCenterMission& mission);
    bool ExecuteMission_set_macro(structTYK44AccessCenterMission& mission);

    // The reply (received since mark) that answers e, waiting up to the reply
    // wait; false when none came. A timed-out expectation is remembered for a
    // while so that its late reply is dropped rather than taken by another.
    bool WaitForReply(uint64_t mark, const structTYK44ReplyExpectation& e, const QString& mission, std::string& text);
    // The reply among those received since mark whose command text is exactly
    // commandText (the synchronous exports call back inside the call).
    static bool SynchronousReply(uint64_t mark, const char* commandText, std::string& text);
    static uint64_t ReplyMark();

    struct structOwedReply {
        structTYK44ReplyExpectation expectation;
        QString strMissionGUID;
        int64_t i64ExpiresMs = 0; // steady clock
    };

    const int m_replyWaitMs;
    const int m_openSettleMs;
    std::vector<structOwedReply> m_owed; // the centre's thread only
    std::atomic<bool> m_stopping { false };
};
