/*
 * Runs requests to the mouse library as missions and pairs each with the JSON text the library
 * hands to a callback. A request is packed into a mission and queued; its executor notes the reply
 * mark, calls the library, picks the matching text from the process-wide reply box, parses it and
 * emits a completion signal. The mark must be taken before the library call, or a quick reply
 * would be missed. Some replies must be in the box when the call returns, others are waited for.
 * The current device id is shared too: opening devices sets it and later requests use it as their
 * default.
 */
#include "TYK44AccessCenter.h"

#include "DllPointerwireQT.h"
#include "JsonParser.h"
#include "TraceLog.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

QString g_qstrTemperaturePollMissionGUID;

namespace {

// Texts handed to the JSON callback, numbered in arrival order. Process-wide
// and never destroyed: Pointerwire may call back at any moment.
struct ReplyBox {
    // Guards texts and nextSeq. Waits that must end on a stop use this mutex and cv too, so one
    // notification serves both purposes.
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::pair<uint64_t, std::string>> texts;
    // The number the next text will get. A mark is a copy of it, so "seq >= mark" means "arrived
    // after the mark was taken".
    uint64_t nextSeq = 1;
    // Bounds the memory used; the oldest texts go first, and since numbering continues, marks stay
    // valid.
    static constexpr size_t kKeep = 256;
    // Set while the temperature poll waits: its reply is not traced.
    std::atomic<bool> quiet { false };
};

// The temperature read the pages repeat every few seconds.
constexpr int32_t kTemperatureReadTag = 0x61;

// Built on first use, which the language makes thread-safe, so a callback during start-up finds it
// ready.
ReplyBox& Box()
{
    static auto* box = new ReplyBox();
    return *box;
}

// 0 means no device. Written by the devices_open executor and read wherever a request is built,
// possibly on another thread, hence atomic.
std::atomic<int32_t> g_currentDeviceId { 0 };

// Centres alive; the last one to go takes the JSON callback back from the library.
std::atomic<int> g_liveCentres { 0 };

// Steady time: a change of the system clock neither prolongs nor cuts short the life of an owed
// reply.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// False when the member is missing, is no string or holds no hex number, so a caller can treat the
// three alike.
bool HexMember(const Json::Value& o, const char* key, uint64_t& value)
{
    return CJsonParser::ReadHexNumber(CJsonParser::TrimmedText(CJsonParser::Member(o, key)), value);
}

} // namespace

CTYK44AccessCenter::CTYK44AccessCenter(int replyWaitMs, int openSettleMs, int idleWaitMs)
    : CMissionCenterBase("CTYK44AccessCenter", "TYK44 Access Center Thread", idleWaitMs)
    , m_replyWaitMs(replyWaitMs)
    , m_openSettleMs(openSettleMs)
{
    CTraceScope scope("CTYK44AccessCenter::CTYK44AccessCenter", CTraceScope::Lifetime);
    // The types are registered before any mission can run and emit one of them.
    RegisterTYK44JsonInfoMetaTypes();
    qRegisterMetaType<structTYK44AccessCenterMission>("structTYK44AccessCenterMission");
    ++g_liveCentres;
    // The callback is static and writes to the shared box, so setting it again for a second centre
    // changes nothing for the first.
    CDll_Pointerwire_QT::Instance().set_recv_callback_json(&CTYK44AccessCenter::Pointerwire_callback_json);
}

CTYK44AccessCenter::~CTYK44AccessCenter()
{
    CTraceScope scope("CTYK44AccessCenter::~CTYK44AccessCenter", CTraceScope::Lifetime);
    // First of all, while the members and overrides that a running mission uses still exist.
    Stop();
    // With two centres alive, destroying one leaves the count at 1 and the callback in place for
    // the other.
    if (--g_liveCentres == 0) {
        CDll_Pointerwire_QT::Instance().set_recv_callback_json(nullptr);
    }
}

CTYK44AccessCenter* CTYK44AccessCenter::Init()
{
    return GetInstance();
}

bool CTYK44AccessCenter::AddMissionToTYK44AccessCenter(const structTYK44AccessCenterMission& mission)
{
    return StartExecuteAsynchronization(mission);
}

int32_t CTYK44AccessCenter::CurrentDeviceId()
{
    return g_currentDeviceId.load();
}

// ---- requests --------------------------------------------------------------

structTYK44AccessCenterMission CTYK44AccessCenter::PlainMission(int type)
{
    structTYK44AccessCenterMission mission;
    mission.nMissionType = type;
    return mission;
}

bool CTYK44AccessCenter::devices_openMission(
    const structDevicesOpenRow* rows, int32_t rowCount, structTYK44AccessCenterMission& mission)
{
    // Checked before the copy below, which writes into an array of fixed size. Zero rows are
    // allowed, even with a null pointer.
    if (rowCount < 0 || rowCount > kMaxOpenRows || (rowCount > 0 && rows == nullptr)) {
        WriteTraceLog("CTYK44AccessCenter::devices_open: row count %d refused (0..%d)", rowCount, kMaxOpenRows);
        return false;
    }
    WriteTraceLog("iRows(%d)", rowCount);
    struct_devices_open_Parameter p;
    for (int i = 0; i < rowCount; ++i) {
        // Copied, so the caller's array need not outlive this call although the mission runs
        // later.
        p.rows[i] = rows[i];
        const auto& r = rows[i];
        WriteTraceLog("i(%d)", i);
        WriteTraceLog("(0x%04X 0x%04X 0x%04X 0x%04X 0x%04X 0x%04X)", r.iVendorId, r.iProductId, r.iUsagePage, r.iUsage,
            r.iInReportId, r.iOutReportId);
    }
    p.iRows = rowCount;
    mission.nMissionType = eiMissionType_devices_open;
    mission.SetParameter(p);
    return true;
}

structTYK44AccessCenterMission CTYK44AccessCenter::get_device_infoMission(int32_t deviceId)
{
    structTYK44AccessCenterMission mission = PlainMission(eiMissionType_get_device_info);
    // Id 0 stands for the current device and is resolved now, not when the mission runs. If a
    // queued devices_open changes the current device in between, this mission keeps the earlier
    // id. The other builders with a device id do the same.
    mission.SetParameter(struct_get_device_info_Parameter { deviceId == 0 ? CurrentDeviceId() : deviceId });
    return mission;
}

structTYK44AccessCenterMission CTYK44AccessCenter::get_tlvMission(int32_t deviceId)
{
    structTYK44AccessCenterMission mission = PlainMission(eiMissionType_get_tlv);
    mission.SetParameter(struct_get_tlv_Parameter { deviceId == 0 ? CurrentDeviceId() : deviceId });
    return mission;
}

structTYK44AccessCenterMission CTYK44AccessCenter::set_vendor_definedMission(
    uint8_t length, const uint8_t* bytes, int32_t deviceId)
{
    structTYK44AccessCenterMission mission = PlainMission(eiMissionType_set_vendor_defined);
    struct_set_vendor_defined_Parameter p;
    p.i_device_id = deviceId == 0 ? CurrentDeviceId() : deviceId;
    // A null pointer gives size 0 whatever length says, so the size and the copied bytes agree.
    p.i_data_size = bytes != nullptr ? length : 0;
    if (bytes != nullptr) {
        p.p_data.assign(bytes, bytes + length);
    }
    mission.SetParameter(std::move(p));
    return mission;
}

structTYK44AccessCenterMission CTYK44AccessCenter::set_macroMission(
    uint8_t macroIndex, int32_t offset, int32_t length, const char* hexText, int32_t deviceId)
{
    structTYK44AccessCenterMission mission = PlainMission(eiMissionType_set_macro);
    struct_set_macro_Parameter p;
    p.i_device_id = deviceId == 0 ? CurrentDeviceId() : deviceId;
    p.i_macro_index = macroIndex;
    p.i_offset = offset;
    p.i_macro_length = length;
    // The text is copied, with null becoming an empty one. The length travels separately and is
    // not derived from the text.
    p.p_data = hexText != nullptr ? std::string(hexText) : std::string();
    mission.SetParameter(std::move(p));
    return mission;
}

bool CTYK44AccessCenter::devices_open(QString& strMissionGUID, const structDevicesOpenRow* rows, int32_t rowCount)
{
    CTraceScope scope("CTYK44AccessCenter::devices_open");
    structTYK44AccessCenterMission mission;
    if (!devices_openMission(rows, rowCount, mission)) {
        // Cleared so that the caller does not wait for the notice of a mission that was never
        // queued.
        strMissionGUID.clear();
        return false;
    }
    // Handed out before the mission is queued: the completion notice can arrive before the call
    // below returns, and the caller needs the id to recognise it.
    strMissionGUID = mission.strMissionGUID;
    return AddMissionToTYK44AccessCenter(mission);
}

bool CTYK44AccessCenter::get_device_info(QString& strMissionGUID, int32_t deviceId)
{
    const structTYK44AccessCenterMission mission = get_device_infoMission(deviceId);
    strMissionGUID = mission.strMissionGUID;
    return AddMissionToTYK44AccessCenter(mission);
}

bool CTYK44AccessCenter::get_tlv(QString& strMissionGUID, int32_t deviceId)
{
    const structTYK44AccessCenterMission mission = get_tlvMission(deviceId);
    strMissionGUID = mission.strMissionGUID;
    return AddMissionToTYK44AccessCenter(mission);
}

bool CTYK44AccessCenter::set_vendor_defined(
    QString& strMissionGUID, uint8_t length, const uint8_t* bytes, int32_t deviceId)
{
    const structTYK44AccessCenterMission mission = set_vendor_definedMission(length, bytes, deviceId);
    strMissionGUID = mission.strMissionGUID;
    return AddMissionToTYK44AccessCenter(mission);
}

bool CTYK44AccessCenter::set_macro(
    QString& strMissionGUID, uint8_t macroIndex, int32_t offset, int32_t length, const char* hexText, int32_t deviceId)
{
    const structTYK44AccessCenterMission mission = set_macroMission(macroIndex, offset, length, hexText, deviceId);
    strMissionGUID = mission.strMissionGUID;
    return AddMissionToTYK44AccessCenter(mission);
}

// ---- replies ---------------------------------------------------------------

void CTYK44AccessCenter::Pointerwire_callback_json(const char* json)
{
    // Nothing is stored and nobody is woken for a null text.
    if (json == nullptr) {
        return;
    }
    ReplyBox& box = Box();
    // Read before the waiting mission is woken: once woken it may end its
    // quiet spell before this line would be written.
    const bool quiet = box.quiet.load();
    {
        std::lock_guard<std::mutex> lock(box.mutex);
        // Numbered and stored under one lock, so the deque stays in ascending order. The text is
        // copied because the pointer is the library's.
        box.texts.emplace_back(box.nextSeq++, std::string(json));
        while (box.texts.size() > ReplyBox::kKeep) {
            box.texts.pop_front();
        }
    }
    // Wakes every waiter, since several centres can wait on the one box; each checks its own
    // condition.
    box.cv.notify_all();
    if (quiet) {
        return;
    }
    WriteTraceLog("%s, %d, m_strJson_Callback(%s)", "CTYK44AccessCenter::Pointerwire_callback_json", __LINE__, json);
}

// To be called before the library call whose reply is wanted. If nextSeq is 7, the mark is 7 and a
// reply that comes during the call gets number 7, which still counts; a mark taken afterwards
// would be 8 and miss it.
uint64_t CTYK44AccessCenter::ReplyMark()
{
    ReplyBox& box = Box();
    std::lock_guard<std::mutex> lock(box.mutex);
    return box.nextSeq;
}

// Each negative field of the expectation switches its check off, so one with three negative fields
// fits any JSON object. The checks that are on must all hold.
bool CTYK44AccessCenter::IsReplyTo(const std::string& text, const structTYK44ReplyExpectation& e)
{
    Json::Value o;
    if (!CJsonParser::DecodeDocument(text, o) || !o.isObject()) {
        return false;
    }
    uint64_t value = 0;
    if (e.iCommandId >= 0) {
        if (!HexMember(o, "command_id", value) || value != static_cast<uint64_t>(e.iCommandId)) {
            return false;
        }
    }
    if (e.i64DeviceId >= 0) {
        if (!HexMember(o, "device_id", value) || value != static_cast<uint64_t>(e.i64DeviceId)) {
            return false;
        }
    }
    if (e.iVendorTag >= 0) {
        // [entry count][length][tag][length][value...]
        const Json::Value& bytes = CJsonParser::Member(o, "vendor_defined");
        // The tag sits at index 2, so shorter lists cannot be compared.
        if (!bytes.isArray() || bytes.size() < 3) {
            return false;
        }
        uint64_t tag = 0;
        if (!CJsonParser::ReadHexNumber(CJsonParser::TrimmedText(bytes[2]), tag)) {
            return false;
        }
        // Either tag of a set/get pair is accepted. A request with 0x61 gives writeTag 0x60, and a
        // reply with 0x60 or 0x61 fits; 0x44 accepts 0x44 and 0x45.
        const uint64_t writeTag = static_cast<uint64_t>(e.iVendorTag) & ~1ULL;
        if (tag != writeTag && tag != writeTag + 1) {
            return false;
        }
    }
    return true;
}

// Looks through the box once and does not wait, so it finds only what the library delivered before
// its call returned. The oldest text from the mark on with exactly this command text wins; the
// device is not compared.
bool CTYK44AccessCenter::SynchronousReply(uint64_t mark, const char* commandText, std::string& text)
{
    ReplyBox& box = Box();
    std::lock_guard<std::mutex> lock(box.mutex);
    for (const auto& [seq, candidate] : box.texts) {
        if (seq < mark) {
            continue;
        }
        Json::Value doc;
        if (CJsonParser::DecodeDocument(candidate, doc)
            && CJsonParser::Member(doc, "command_id_text") == Json::Value(commandText)) {
            text = candidate;
            return true;
        }
    }
    return false;
}

// Waits for a text that fits the expectation, until the deadline or a stop. Texts owed to earlier
// missions are sorted out first, and a wait that fails may leave a debt of its own. m_owed has no
// lock, so this must stay on the one thread that executes missions.
bool CTYK44AccessCenter::WaitForReply(
    uint64_t mark, const structTYK44ReplyExpectation& e, const QString& mission, std::string& text)
{
    // One deadline for the whole wait: replies meant for others wake the loop but do not extend
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_replyWaitMs);
    uint64_t cursor = mark;
    bool droppedOneThatFits = false;
    ReplyBox& box = Box();
    for (;;) {
        std::vector<std::string> fresh;
        {
            std::unique_lock<std::mutex> lock(box.mutex);
            // Made anew on each pass because it holds a copy of cursor, which moves on below.
            const auto arrived = [&box, cursor] { return box.nextSeq > cursor; };
            if (!arrived() && !m_stopping.load()) {
                box.cv.wait_until(lock, deadline, [&] { return arrived() || m_stopping.load(); });
            }
            // Copied out so that decoding happens without the lock and the library's callback is
            // not held up meanwhile.
            for (const auto& [seq, candidate] : box.texts) {
                if (seq >= cursor) {
                    fresh.push_back(candidate);
                }
            }
            // Moved under the same lock as the scan, so a text is neither looked at twice nor
            // slipped past in between.
            cursor = box.nextSeq;
        }
        const int64_t now = NowMs();
        // Expired debts go before the matching starts, or one of them could swallow a reply that
        // belongs to this mission.
        m_owed.erase(std::remove_if(m_owed.begin(), m_owed.end(),
                         [now](const structOwedReply& o) { return o.i64ExpiresMs <= now; }),
            m_owed.end());
        for (const std::string& candidate : fresh) {
            // The late reply of a mission that gave up on it is dropped, even
            // where it would fit this request too.
            auto owed = std::find_if(m_owed.begin(), m_owed.end(),
                [&candidate](const structOwedReply& o) { return IsReplyTo(candidate, o.expectation); });
            if (owed != m_owed.end()) {
                WriteTraceLog("CTYK44AccessCenter: late reply of mission %s dropped: %s",
                    owed->strMissionGUID.toUtf8().constData(), candidate.c_str());
                // One debt takes one text; the next text that fits is free for this mission.
                // Erased only after the log line, which still reads the entry.
                m_owed.erase(owed);
                droppedOneThatFits = droppedOneThatFits || IsReplyTo(candidate, e);
                continue;
            }
            if (IsReplyTo(candidate, e)) {
                text = candidate;
                return true;
            }
            WriteTraceLog("CTYK44AccessCenter: mission %s: not its reply, ignored: %s", mission.toUtf8().constData(),
                candidate.c_str());
        }
        // Tested after the texts were examined, so a reply that came in together with the deadline
        // or a stop is still accepted.
        if (m_stopping.load() || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    WriteTraceLog("CTYK44AccessCenter: mission %s: no reply within %d ms", mission.toUtf8().constData(), m_replyWaitMs);
    // A dropped text that fitted this request too and then nothing else: the
    // earlier reply was lost, not late, and the dropped one was this mission's
    // own. Owing nothing here keeps one lost reply from failing every request
    // of its kind that follows.
    if (!droppedOneThatFits) {
        // The debt lasts for twice the reply wait: with a wait of 500 ms, a late reply is dropped
        // during the next 1000 ms, and after that it is no longer held back from a request it
        // fits.
        m_owed.push_back({ e, mission, NowMs() + 2LL * m_replyWaitMs });
    }
    return false;
}

// ---- executors -------------------------------------------------------------

bool CTYK44AccessCenter::ExecuteMission(structCenterMission& mission, bool& known)
{
    // An executor returns false when it leaves without a signal, because its parameter is missing
    // or a stop came first. A reply that fails to arrive is still reported by signal and returns
    // true.
    switch (mission.nMissionType) {
    case eiMissionType_get_dll_version:
        return ExecuteMission_get_dll_version(mission);
    case eiMissionType_devices_open:
        return ExecuteMission_devices_open(mission);
    case eiMissionType_get_device_info:
        return ExecuteMission_get_device_info(mission);
    case eiMissionType_get_opened_dev_count:
        return ExecuteMission_get_opened_dev_count(mission);
    case eiMissionType_get_opened_devlist:
        return ExecuteMission_get_opened_devlist(mission);
    case eiMissionType_set_vendor_defined:
        return ExecuteMission_set_vendor_defined(mission);
    case eiMissionType_get_tlv:
        return ExecuteMission_get_tlv(mission);
    case eiMissionType_set_macro:
        return ExecuteMission_set_macro(mission);
    default:
        // Tells the caller that the type has no executor, which the false result alone would not
        // show.
        known = false;
        return false;
    }
}

void CTYK44AccessCenter::NoticeSingle(const structCenterMission& mission)
{
    emit signal_NoticeCompleteSingleTYK44AccessCenterMission(mission);
}

void CTYK44AccessCenter::NoticeAll()
{
    emit signal_NoticeCompleteAllTYK44AccessCenterMission();
}

void CTYK44AccessCenter::OnStopRequested()
{
    m_stopping.store(true);
    ReplyBox& box = Box();
    {
        // Empty on purpose. A waiter that saw m_stopping false holds this mutex until it sleeps,
        // so passing through the lock means the notification below cannot fall between its check
        // and its sleep.
        std::lock_guard<std::mutex> lock(box.mutex);
    }
    box.cv.notify_all();
}

bool CTYK44AccessCenter::ExecuteMission_get_dll_version(structTYK44AccessCenterMission& mission)
{
    CTraceScope scope("CTYK44AccessCenter::ExecuteMission_get_dll_version");
    const uint64_t mark = ReplyMark();
    CDll_Pointerwire_QT::Instance().get_dll_version();
    struct_get_dll_version_JsonInfo info;
    std::string text;
    std::string error;
    // The library's return value is not used; without a reply the signal still goes out, with the
    // version a fresh record holds.
    if (SynchronousReply(mark, "get_dll_version", text)) {
        CJsonParser::Parse_get_dll_version_Json(text, info, error);
    }
    emit signal_NoticeComplete_get_dll_version(mission.strMissionGUID, QString::fromStdString(info.string_version));
    return true;
}

bool CTYK44AccessCenter::ExecuteMission_devices_open(structTYK44AccessCenterMission& mission)
{
    CTraceScope scope("CTYK44AccessCenter::ExecuteMission_devices_open");
    const auto* p = mission.Parameter<struct_devices_open_Parameter>();
    if (p == nullptr) {
        return false;
    }
    WriteTraceLog("pstruct_devices_open_Parameter->iRows(%d)", p->iRows);
    for (int i = 0; i < p->iRows; ++i) {
        const auto& r = p->rows[i];
        WriteTraceLog("i(%d)", i);
        WriteTraceLog("(0x%04X 0x%04X 0x%04X 0x%04X 0x%04X 0x%04X)", r.iVendorId, r.iProductId, r.iUsagePage, r.iUsage,
            r.iInReportId, r.iOutReportId);
    }
    // Pauses before the library is asked to open. The box's cv is used because OnStopRequested
    // notifies it; an arriving reply wakes this wait too, but the condition sends it back to
    // sleep.
    if (m_openSettleMs > 0) {
        // A stop cuts the pause short.
        ReplyBox& box = Box();
        std::unique_lock<std::mutex> lock(box.mutex);
        box.cv.wait_for(lock, std::chrono::milliseconds(m_openSettleMs), [this] { return m_stopping.load(); });
    }
    // Leaves before the library is called, so no signal is emitted for this mission.
    if (m_stopping.load()) {
        return false;
    }
    const uint64_t mark = ReplyMark();
    const int32_t rc = CDll_Pointerwire_QT::Instance().devices_open(p->rows, p->iRows);
    struct_devices_open_JsonInfo info;
    std::string text;
    std::string error;
    if (SynchronousReply(mark, "devices_open", text)) {
        WriteTraceLog("%s, %d, m_strJson_Callback(%s)", "CTYK44AccessCenter::ExecuteMission_devices_open", __LINE__,
            text.c_str());
        CJsonParser::Parse_devices_open_Json(text, info, error);
    } else {
        WriteTraceLog("CTYK44AccessCenter::ExecuteMission_devices_open: no reply (devices_open returned %d)", rc);
    }
    // Also runs without a reply: the list is then empty and the current device becomes 0, so an id
    // from an earlier opening does not linger.
    const int32_t current = ChooseCurrentDevice(info);
    g_currentDeviceId.store(current);
    WriteTraceLog("%s, %d, m_i_device_id(0x%08X)", "CTYK44AccessCenter::ExecuteMission_devices_open", __LINE__,
        static_cast<unsigned>(current));
    // Nodes are probed only when something was asked for and nothing was chosen. The lines are
    // joined with line breaks between them; an empty text means that no matching node refused to
    // open.
    if (current == 0 && p->iRows > 0) {
        // A mouse that is there but cannot be opened is told apart from none.
        std::string problem;
        for (const std::string& line : InaccessibleMice(p->rows, p->iRows)) {
            problem += (problem.empty() ? "" : "\n") + line;
        }
        info.string_access_problem = problem;
        if (!problem.empty()) {
            WriteTraceLog("CTYK44AccessCenter: mouse present but not opened: %s", problem.c_str());
        }
    }
    emit signal_NoticeComplete_devices_open(mission.strMissionGUID, info);
    return true;
}

// The first entry with product 0x0253 wins, wherever it stands; otherwise the first entry of the
// list, or 0 for an empty one. With products 0x0100 and 0x0253 in that order, the second is taken.
// The id is cut to 32 bits, the width the library calls take.
int32_t CTYK44AccessCenter::ChooseCurrentDevice(const struct_devices_open_JsonInfo& info)
{
    for (const auto& d : info.vector_opened_dev_list) {
        if (d.i_product_id == 0x0253) {
            return static_cast<int32_t>(d.i64_device_id);
        }
    }
    return info.vector_opened_dev_list.empty()
        ? 0
        : static_cast<int32_t>(info.vector_opened_dev_list.front().i64_device_id);
}

bool CTYK44AccessCenter::ExecuteMission_get_device_info(structTYK44AccessCenterMission& mission)
{
    CTraceScope scope("CTYK44AccessCenter::ExecuteMission_get_device_info");
    const auto* p = mission.Parameter<struct_get_device_info_Parameter>();
    if (p == nullptr) {
        return false;
    }
    WriteTraceLog("pstruct_get_device_info_Parameter->i_device_id(%d)", p->i_device_id);
    const uint64_t mark = ReplyMark();
    const int32_t rc = CDll_Pointerwire_QT::Instance().get_device_info(p->i_device_id);
    struct_get_device_info_JsonInfo info;
    std::string text;
    std::string error;
    // The expectation is command id, device id and tag, the last one switched off here. When the
    // library refuses the call there is no wait and so no owed reply either.
    const bool arrived = rc == 0 && WaitForReply(mark, { 0x02, p->i_device_id, -1 }, mission.strMissionGUID, text);
    if (arrived) {
        CJsonParser::Parse_get_device_info_Json(text, info, error);
    }
    // arrived says that a matching reply came, not that it parsed; the parser's own result is not
    // passed on.
    emit signal_NoticeComplete_get_device_info(mission.strMissionGUID, arrived, info);
    return true;
}

bool CTYK44AccessCenter::ExecuteMission_get_opened_dev_count(structTYK44AccessCenterMission& mission)
{
    CTraceScope scope("CTYK44AccessCenter::ExecuteMission_get_opened_dev_count");
    // The count is the return value itself, so neither mark nor reply is involved.
    const int32_t count = CDll_Pointerwire_QT::Instance().get_opened_dev_count();
    emit signal_NoticeComplete_get_opened_dev_count(mission.strMissionGUID, count);
    return true;
}

bool CTYK44AccessCenter::ExecuteMission_get_opened_devlist(structTYK44AccessCenterMission& mission)
{
    CTraceScope scope("CTYK44AccessCenter::ExecuteMission_get_opened_devlist");
    const uint64_t mark = ReplyMark();
    CDll_Pointerwire_QT::Instance().get_opened_devlist();
    struct_get_opened_devlist_JsonInfo info;
    std::string text;
    std::string error;
    // As with the version, the reply must already be in the box; otherwise the signal carries a
    // fresh record.
    if (SynchronousReply(mark, "get_opened_devlist", text)) {
        CJsonParser::Parse_get_opened_devlist_Json(text, info, error);
    }
    emit signal_NoticeComplete_get_opened_devlist(mission.strMissionGUID, info);
    return true;
}

bool CTYK44AccessCenter::ExecuteMission_set_vendor_defined(structTYK44AccessCenterMission& mission)
{
    const auto* p = mission.Parameter<struct_set_vendor_defined_Parameter>();
    // The frame starts [entry count][length][tag], so the tag is byte 2. Shorter frames get -1,
    // which also switches off the tag check in IsReplyTo.
    const int32_t tag = p != nullptr && p->p_data.size() >= 3 ? p->p_data[2] : -1;
    // The temperature poll is not traced, so an idle program writes no log.
    std::optional<CTraceQuiet> quiet;
    if (tag == kTemperatureReadTag) {
        quiet.emplace();
    }
    // Sets the box's flag for the callback, which may run on another thread, and clears it on
    // whichever return path is taken. The flag is process-wide: other replies arriving meanwhile
    // are not traced either, but they are stored as usual.
    struct QuietReplies {
        explicit QuietReplies(bool on)
            : on(on)
        {
            if (on) {
                Box().quiet.store(true);
            }
        }
        ~QuietReplies()
        {
            if (on) {
                Box().quiet.store(false);
            }
        }
        bool on;
    } quietReplies(tag == kTemperatureReadTag);
    // Declared after both quiet objects and therefore destroyed before them, so the whole life of
    // this scope falls within the quiet spell.
    CTraceScope scope("CTYK44AccessCenter::ExecuteMission_set_vendor_defined");
    if (p == nullptr) {
        return false;
    }
    WriteTraceLog("pstruct_set_vendor_defined_Parameter->i_device_id(%d)", p->i_device_id);
    const uint64_t mark = ReplyMark();
    const int32_t rc = CDll_Pointerwire_QT::Instance().set_vendor_defined(
        p->i_device_id, p->i_data_size, p->p_data.empty() ? nullptr : p->p_data.data());
    struct_set_vendor_defined_JsonInfo info;
    std::string text;
    std::string error;
    // The tag is part of the expectation, so a reply from the same device about another setting is
    // not taken for this one.
    const bool arrived = rc == 0 && WaitForReply(mark, { 0xDF, p->i_device_id, tag }, mission.strMissionGUID, text);
    if (arrived) {
        CJsonParser::Parse_set_vendor_defined_Json(text, info, error);
    }
    emit signal_NoticeComplete_set_vendor_defined(mission.strMissionGUID, info, arrived);
    return true;
}

bool CTYK44AccessCenter::ExecuteMission_get_tlv(structTYK44AccessCenterMission& mission)
{
    CTraceScope scope("CTYK44AccessCenter::ExecuteMission_get_tlv");
    const auto* p = mission.Parameter<struct_get_tlv_Parameter>();
    if (p == nullptr) {
        return false;
    }
    WriteTraceLog("pstruct_get_tlv_Parameter->i_device_id(%d)", p->i_device_id);
    const uint64_t mark = ReplyMark();
    const int32_t rc = CDll_Pointerwire_QT::Instance().get_tlv(p->i_device_id);
    struct_get_tlv_JsonInfo info;
    std::string text;
    std::string error;
    // 0x50 is the command id of the status report that answers get_tlv; no tag is compared.
    const bool arrived = rc == 0 && WaitForReply(mark, { 0x50, p->i_device_id, -1 }, mission.strMissionGUID, text);
    if (arrived) {
        CJsonParser::Parse_get_tlv_Json(text, info, error);
    }
    emit signal_NoticeComplete_get_tlv(mission.strMissionGUID, arrived, info);
    return true;
}

bool CTYK44AccessCenter::ExecuteMission_set_macro(structTYK44AccessCenterMission& mission)
{
    CTraceScope scope("CTYK44AccessCenter::ExecuteMission_set_macro");
    const auto* p = mission.Parameter<struct_set_macro_Parameter>();
    if (p == nullptr) {
        return false;
    }
    WriteTraceLog("pstruct_set_macro_Parameter->i_device_id(%d)", p->i_device_id);
    const uint64_t mark = ReplyMark();
    // Index, offset and length reach the library as their low byte only: 300 would arrive as 44.
    // Longer macros have to be sent in pieces that fit.
    const int32_t rc = CDll_Pointerwire_QT::Instance().set_macro(
        p->i_device_id, p->i_macro_index & 0xFF, p->i_offset & 0xFF, p->i_macro_length & 0xFF, p->p_data.c_str());
    std::string text;
    // Only the arrival counts for the signal; the text itself is not parsed.
    const bool arrived = rc == 0 && WaitForReply(mark, { 0x4A, p->i_device_id, -1 }, mission.strMissionGUID, text);
    emit signal_NoticeComplete_set_macro(mission.strMissionGUID, arrived);
    return true;
}

// ---- presence without access ------------------------------------------------

namespace {

struct HidNode {
    std::string path; // what is opened
    int vid = -1;
    int pid = -1;
    bool simulated = false;
};

// "0003:0000369B:00000253" or "0003:369B:0253.000A": vendor and product.
bool ParseHidId(const QString& id, int& vid, int& pid)
{
    const QStringList parts = id.split(':');
    if (parts.size() < 3) {
        return false;
    }
    bool ok1 = false;
    bool ok2 = false;
    vid = parts[1].toInt(&ok1, 16);
    // Cuts off what follows a dot. In "0003:369B:0253.000A" the third part is "0253.000A", of
    // which "0253" is read, giving 0x0253; the first part is ignored.
    pid = parts[2].section('.', 0, 0).toInt(&ok2, 16);
    return ok1 && ok2;
}

std::vector<HidNode> HidNodes()
{
    std::vector<HidNode> nodes;
    const char* sim = std::getenv("KESTROVANE_DEVSIM");
    // When the variable is set, only this folder is listed and the system's real nodes are left
    // alone, even if the folder holds nothing usable.
    if (sim != nullptr && *sim != '\0') {
        const QDir dir(QString::fromLocal8Bit(sim));
        // QDir::System is needed because Qt lists sockets only with that filter.
        for (const QString& name : dir.entryList({ "*.hidraw" }, QDir::AllEntries | QDir::System | QDir::Hidden)) {
            HidNode n;
            n.path = dir.filePath(name).toStdString();
            n.simulated = true;
            // Drops the 7 characters of ".hidraw", leaving the id to be parsed. A name that does
            // not parse is skipped.
            if (ParseHidId(name.chopped(7), n.vid, n.pid)) {
                nodes.push_back(n);
            }
        }
        return nodes;
    }
    const QDir sys(QStringLiteral("/sys/class/hidraw"));
    for (const QString& name : sys.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        QFile uevent(sys.filePath(name + "/device/uevent"));
        // A node whose description cannot be read is skipped, since its vendor and product stay
        // unknown.
        if (!uevent.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : uevent.readAll().split('\n')) {
            if (line.startsWith("HID_ID=")) {
                HidNode n;
                n.path = "/dev/" + name.toStdString();
                // "HID_ID=" is 7 characters long, so the id starts at position 7.
                if (ParseHidId(QString::fromLatin1(line.mid(7)), n.vid, n.pid)) {
                    nodes.push_back(n);
                }
            }
        }
    }
    return nodes;
}

// errno of opening the node for reading and writing, 0 when it opens.
int OpenError(const HidNode& n)
{
    if (n.simulated) {
        // A simulated node is a socket, which cannot be opened like a file; connecting to it is
        // the equivalent test.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return errno;
        }
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        // Greater or equal, since the copy below needs room for the terminating zero as well.
        if (n.path.size() >= sizeof addr.sun_path) {
            close(fd);
            return ENAMETOOLONG;
        }
        std::memcpy(addr.sun_path, n.path.c_str(), n.path.size() + 1);
        const int rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        // Saved before close, which may overwrite errno.
        const int err = rc == 0 ? 0 : errno;
        close(fd);
        return err;
    }
    // Read and write together, so a node that may only be read counts as inaccessible. O_NONBLOCK
    // keeps the probe from waiting on the device.
    const int fd = open(n.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    close(fd);
    return 0;
}

} // namespace

// One "path: reason" line for each node that matches a row but does not open, such as
// "/dev/hidraw2: Permission denied". Matching nodes that open add nothing, so an empty result does
// not mean that no mouse is there.
std::vector<std::string> CTYK44AccessCenter::InaccessibleMice(const structDevicesOpenRow* rows, int32_t rowCount)
{
    std::vector<std::string> lines;
    if (rows == nullptr || rowCount <= 0) {
        return lines;
    }
    for (const HidNode& n : HidNodes()) {
        bool wanted = false;
        for (int i = 0; i < rowCount && i < kMaxOpenRows; ++i) {
            // Only vendor and product are compared, not usage or report ids, so a mouse with
            // several nodes can give several lines.
            wanted = wanted || (rows[i].iVendorId == n.vid && rows[i].iProductId == n.pid);
        }
        if (!wanted) {
            continue;
        }
        const int err = OpenError(n);
        if (err != 0) {
            lines.push_back(n.path + ": " + std::strerror(err));
        }
    }
    return lines;
}
