// The simulated TYK44 mouse: interfaces, sockets and control knobs.

#include "mouse.h"

#include "../../../Pointerwire/src/SimHidProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Plug writes these bytes to the ".desc" file of the vendor interface. The lengths noted inside
// leave out the report ID, so a full 0xA1 report is 64 bytes, as "specialkey" builds it.
const std::vector<uint8_t> kVendorInterfaceDescriptor = {
    // keyboard, report 1
    0x05,
    0x01,
    0x09,
    0x06,
    0xA1,
    0x01,
    0x85,
    0x01,
    0x05,
    0x07,
    0x19,
    0xE0,
    0x29,
    0xE7,
    0x15,
    0x00,
    0x25,
    0x01,
    0x75,
    0x01,
    0x95,
    0x08,
    0x81,
    0x02,
    0x95,
    0x01,
    0x75,
    0x08,
    0x81,
    0x01,
    0x95,
    0x06,
    0x75,
    0x08,
    0x15,
    0x00,
    0x26,
    0xFF,
    0x00,
    0x19,
    0x00,
    0x2A,
    0xFF,
    0x00,
    0x81,
    0x00,
    0xC0,
    // consumer control, report 3
    0x05,
    0x0C,
    0x09,
    0x01,
    0xA1,
    0x01,
    0x85,
    0x03,
    0x15,
    0x00,
    0x26,
    0xFF,
    0x03,
    0x19,
    0x00,
    0x2A,
    0xFF,
    0x03,
    0x75,
    0x10,
    0x95,
    0x01,
    0x81,
    0x00,
    0xC0,
    // vendor 0xFFA0 usage 1, reports 0xB1 in / 0xB0 out, 31 bytes
    0x06,
    0xA0,
    0xFF,
    0x09,
    0x01,
    0xA1,
    0x01,
    0x85,
    0xB1,
    0x09,
    0x01,
    0x15,
    0x00,
    0x26,
    0xFF,
    0x00,
    0x75,
    0x08,
    0x95,
    0x1F,
    0x81,
    0x02,
    0x85,
    0xB0,
    0x09,
    0x01,
    0x95,
    0x1F,
    0x91,
    0x02,
    0xC0,
    // vendor 0xFFA0 usage 2, reports 0xA1 in / 0xA0 out, 63 bytes
    0x06,
    0xA0,
    0xFF,
    0x09,
    0x02,
    0xA1,
    0x01,
    0x85,
    0xA1,
    0x09,
    0x02,
    0x15,
    0x00,
    0x26,
    0xFF,
    0x00,
    0x75,
    0x08,
    0x95,
    0x3F,
    0x81,
    0x02,
    0x85,
    0xA0,
    0x09,
    0x02,
    0x95,
    0x3F,
    0x91,
    0x02,
    0xC0,
};

// Describes the second interface of a unit in normal mode. It exists for clients to find and open:
// HandleFrame ignores output reports sent to it and Broadcast passes it over.
const std::vector<uint8_t> kBootMouseDescriptor = {
    0x05,
    0x01,
    0x09,
    0x02,
    0xA1,
    0x01,
    0x09,
    0x01,
    0xA1,
    0x00,
    0x05,
    0x09,
    0x19,
    0x01,
    0x29,
    0x03,
    0x15,
    0x00,
    0x25,
    0x01,
    0x95,
    0x03,
    0x75,
    0x01,
    0x81,
    0x02,
    0x95,
    0x01,
    0x75,
    0x05,
    0x81,
    0x01,
    0x05,
    0x01,
    0x09,
    0x30,
    0x09,
    0x31,
    0x09,
    0x38,
    0x15,
    0x81,
    0x25,
    0x7F,
    0x75,
    0x08,
    0x95,
    0x03,
    0x81,
    0x06,
    0xC0,
    0xC0,
};

// The update interface (vendor 0x1111): one vendor collection 0xFF00/1 with
// report 0xD0 out and 0xD1 in, 63 bytes each.
const std::vector<uint8_t> kUpdateInterfaceDescriptor = {
    0x06,
    0x00,
    0xFF,
    0x09,
    0x01,
    0xA1,
    0x01,
    0x85,
    0xD1,
    0x09,
    0x01,
    0x15,
    0x00,
    0x26,
    0xFF,
    0x00,
    0x75,
    0x08,
    0x95,
    0x3F,
    0x81,
    0x02,
    0x85,
    0xD0,
    0x09,
    0x01,
    0x95,
    0x3F,
    0x91,
    0x02,
    0xC0,
};

// Replaces the normal vendor number in update mode while the product number stays, so the unit
// comes back as a different device.
constexpr uint16_t kUpdateVendorId = 0x1111;
// Layout checked by the end command: bytes 0 to 7 magic, 8 to 11 firmware version, 12 to 15 the
// little-endian length of what follows the header.
constexpr size_t kUpdateHeaderSize = 16;
// 1048576 bytes, header included.
constexpr uint32_t kUpdateMaxImage = 1u << 20;

// Bytes beyond the end count as 0, so a short request yields a smaller number instead of a read
// outside the vector. 10 01 00 00 gives 0x110, that is 272.
uint32_t Le32(const std::vector<uint8_t>& v, size_t k)
{
    uint32_t x = 0;
    for (size_t i = 0; i < 4; ++i) {
        x |= uint32_t(k + i < v.size() ? v[k + i] : 0) << (8 * i);
    }
    return x;
}

// Does not grow the vector: the caller must provide at least k + 4 bytes.
void PutLe32(std::vector<uint8_t>& v, size_t k, uint32_t x)
{
    for (size_t i = 0; i < 4; ++i) {
        v[k + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}

// Two lower-case digits per byte without separators; the buffer holds them plus the terminating
// zero. An empty vector gives an empty string, so callers that need a visible word print "none"
// themselves.
std::string Hex(const std::vector<uint8_t>& v)
{
    std::string out;
    char b[3];
    for (uint8_t x : v) {
        std::snprintf(b, sizeof b, "%02x", x);
        out += b;
    }
    return out;
}

// Empty text succeeds with no bytes, so callers that need at least one test for that themselves.
// After a failure, out may still hold the pairs read before the bad one.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out)
{
    if (text.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        // Both characters must have been consumed; for "1g" strtol stops after the first and the
        // text is refused.
        if (end != pair.c_str() + 2) {
            return false;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// The result of fclose counts too, because buffered data may reach the file only then. The file is
// closed even after a short write.
bool WriteFile(const std::string& path, const std::string& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

// This name serves twice: as the --mouse option and as the first word of control requests for the
// device.
static DevsimRegistrar reg("mouse", [](const std::string& dir) { return std::make_unique<SimMouse>(dir); });

// Both units are created here and stay in the map for the object's lifetime, plugged or not, so
// pointers to a Unit outlast an unplug. Pointers to its interfaces do not.
SimMouse::SimMouse(std::string dir)
    : m_dir(std::move(dir))
{
    for (uint16_t pid : { uint16_t(0x0253), uint16_t(0x0304) }) {
        m_units[pid].pid = pid;
    }
}

// Stop may already have run. A second call finds no thread to join, no unit plugged and m_wake at
// -1, and changes nothing.
SimMouse::~SimMouse()
{
    Stop();
}

// Plugs only unit 0253; the other one waits for a "plug 0304" request. The sockets listen before
// the thread starts, so an early connection simply waits in the backlog. If plugging fails, Stop
// closes the eventfd later.
bool SimMouse::Start(std::string& error)
{
    // Written by Stop and Control to get the loop out of poll, which may otherwise wait without
    // limit.
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        error = "eventfd failed";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!Plug(m_units[0x0253], error)) {
            return false;
        }
    }
    m_thread = std::thread([this] { Loop(); });
    return true;
}

// The order matters: set the flag, wake the loop, join it, and only then unplug. The mutex must be
// free during the join, because the loop has to take it again after poll before it can see m_stop.
void SimMouse::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    if (m_wake >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_wake, &one, sizeof one);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& u : m_units) {
        Unplug(u.second);
    }
    if (m_wake >= 0) {
        close(m_wake);
        m_wake = -1;
    }
}

// Needs m_mutex held. Builds the interfaces for the current mode, two normally and one in update
// mode, each with its attribute files and a socket. A unit that is already plugged is left alone
// and counts as success.
bool SimMouse::Plug(Unit& u, std::string& error)
{
    if (u.plugged) {
        return true;
    }
    u.ifaces.clear();
    char pidText[8];
    std::snprintf(pidText, sizeof pidText, "%04X", u.pid);
    const int count = u.updateMode ? 1 : 2;
    for (int i = 0; i < count; ++i) {
        Iface f;
        char name[64];
        const uint16_t vid = u.updateMode ? kUpdateVendorId : 0x369B;
        // With vendor 369B, unit 0253 and instance 0x1A the name is "0003:369B:0253.001A". The
        // instance number advances for every interface, so a replugged unit appears under new
        // names until the 16 bits wrap.
        std::snprintf(name, sizeof name, "0003:%04X:%s.%04X", vid, pidText, m_nextInstance++ & 0xFFFF);
        f.hidName = name;
        f.update = u.updateMode;
        f.vendor = !u.updateMode && i == 0;
        // Numbers run against the order of creation: the vendor interface is made first but is
        // number 1, the boot mouse is number 0. The single update interface is 0 as well.
        f.interfaceNumber = f.vendor ? 1 : 0;
        f.descriptor = f.update ? kUpdateInterfaceDescriptor
            : f.vendor          ? kVendorInterfaceDescriptor
                                : kBootMouseDescriptor;
        const std::string base = m_dir + "/" + f.hidName;
        char vidText[8];
        std::snprintf(vidText, sizeof vidText, "%04X", vid);
        std::ostringstream uevent;
        uevent << "HID_ID=0003:0000" << vidText << ":0000" << pidText << "\n"
               << "HID_NAME=" << (f.update ? "Kestrovane TYK44 Update" : "Kestrovane TYK44 Gaming Mouse") << "\n"
               << "HID_UNIQ=TYK44-" << pidText << "-0001\n"
               << "HID_MANUFACTURER=Kestrovane\n"
               << "HID_PRODUCT=" << (f.update ? "TYK44 Update" : "TYK44 Gaming Mouse") << "\n"
               << "HID_RELEASE=0100\n"
               << "HID_INTERFACE=" << f.interfaceNumber << "\n";
        // Both attribute files must be complete before the socket appears, since a watcher may
        // open the device as soon as it sees the socket.
        if (!WriteFile(base + ".desc", std::string(f.descriptor.begin(), f.descriptor.end()))
            || !WriteFile(base + ".uevent", uevent.str())) {
            error = "cannot write the attributes of " + f.hidName;
            return false;
        }
        // Non-blocking, so that accept4 in the loop cannot hang with the mutex held when a client
        // has given up between poll and accept.
        f.listenFd = DevsimListenUnix(base + pwsim::kSocketSuffix, SOCK_NONBLOCK);
        if (f.listenFd < 0) {
            error = "cannot listen on " + base;
            return false;
        }
        u.ifaces.push_back(std::move(f));
    }
    u.plugged = true;
    // Tells the loop that the interface pointers it collected before poll may no longer be valid.
    ++m_plugGeneration;
    return true;
}

// Needs m_mutex held. Clients see their connection end, and the files go in the reverse order,
// socket first. Update mode, settings and records stay with the unit, so it comes back by Plug as
// it was. After this call every Iface reference into the unit is dead.
void SimMouse::Unplug(Unit& u)
{
    if (!u.plugged) {
        return;
    }
    for (auto& f : u.ifaces) {
        const std::string base = m_dir + "/" + f.hidName;
        for (auto& c : f.clients) {
            close(c.second.fd);
        }
        f.clients.clear();
        close(f.listenFd);
        unlink((base + pwsim::kSocketSuffix).c_str());
        unlink((base + ".uevent").c_str());
        unlink((base + ".desc").c_str());
    }
    u.ifaces.clear();
    u.plugged = false;
    ++m_plugGeneration;
    // Any unplug disarms the "unplug-on" trigger, so it fires at most once.
    u.unplugOnCmd = -1;
    // Drops queued answers and also queued mode switches; otherwise an old switch would hit the
    // unit after it had been plugged in again.
    m_pending.erase(
        std::remove_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.pid == u.pid; }),
        m_pending.end());
}

// A frame is the kind, the payload length as two bytes with the low one first, then the payload:
// 64 bytes travel as kind, 40, 00 and the data, 67 bytes in all. Callers ignore a false result; a
// dead client is removed when the loop next reads from it.
bool SimMouse::SendFrame(int fd, uint8_t kind, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> frame { kind, static_cast<uint8_t>(payload.size() & 0xFF),
        static_cast<uint8_t>(payload.size() >> 8) };
    frame.insert(frame.end(), payload.begin(), payload.end());
    size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd p { fd, POLLOUT, 0 };
            if (poll(&p, 1, 1000) <= 0) {
                return false;
            }
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Sends at once, past the queue, so neither the delay nor the drop counter applies. In update mode
// no interface is marked vendor and nothing would go out, which is why callers check the mode
// first.
void SimMouse::Broadcast(Unit& u, const std::vector<uint8_t>& report)
{
    for (auto& f : u.ifaces) {
        if (f.vendor) {
            for (auto& c : f.clients) {
                SendFrame(c.second.fd, pwsim::kFrameInput, report);
            }
        }
    }
}

// Runs on the loop thread with the mutex held. It may unplug the unit, which destroys iface and
// the client's receive buffer, so the caller has to check u.plugged before touching either again.
void SimMouse::HandleFrame(Unit& u, Iface& iface, int clientId, uint8_t kind, const std::vector<uint8_t>& payload)
{
    if (kind == pwsim::kFrameGetFeature) {
        // A feature request is answered immediately with the asked report ID and eight zero bytes.
        // It is neither recorded nor delayed.
        std::vector<uint8_t> answer(9, 0);
        answer[0] = payload.empty() ? 0 : payload[0];
        SendFrame(iface.clients[clientId].fd, pwsim::kFrameFeature, answer);
        return;
    }
    if (kind != pwsim::kFrameOutput || !(iface.vendor || iface.update)) {
        return;
    }
    // Recorded before any simulated fault, so "last", "outputs" and "history" also show commands
    // that are then ignored or cut off by an unplug. The history keeps the newest 64, while the
    // counter goes on.
    u.lastOutput = payload;
    ++u.outputs;
    u.history.push_back(payload);
    while (u.history.size() > 64) {
        u.history.pop_front();
    }
    if (payload.size() >= 2 && u.unplugOnCmd == payload[1]) {
        Unplug(u); // mid-request: the command is taken, never answered
        return;
    }
    if (payload.size() >= 2 && payload[0] == 0xA0 && u.ignoreCmd == payload[1]) {
        // "ignore 20 3" stores 2 here: the first two 0x20 commands count it down to 0 and pass,
        // and the third is swallowed. The trigger is then cleared.
        if (u.ignoreAfter-- == 0) {
            u.ignoreCmd = -1;
            return; // neither carried out nor answered
        }
    }
    if (iface.update) {
        HandleUpdateReport(u, clientId, payload);
        return;
    }
    std::vector<uint8_t> answer;
    if (!payload.empty() && payload[0] == 0xB0) {
        answer = payload; // the sibling vendor collection echoes on 0xB1
        answer[0] = 0xB1;
    } else {
        answer = SimMouseAnswer(u.state, u.device, u.pid, payload);
    }
    // SimMouseAnswer leaves its side requests as flags in u.device. They are read and reset here
    // so that they act for this command only.
    const bool enterUpdate = u.device.enterUpdate;
    u.device.enterUpdate = false;
    const int late = m_delayMs + u.device.answerLateMs; // latereply: for this answer only
    u.device.answerLateMs = 0;
    if (!answer.empty()) {
        // The command has already been handled by now; just its answer is lost. Commands that
        // produce no answer do not use up the count, and answers in update mode bypass it.
        if (m_drop > 0) {
            --m_drop;
        } else {
            Queue({ Clock::now() + std::chrono::milliseconds(late), u.pid, clientId, answer, kSendReport });
        }
    }
    // Queued after the answer, which therefore goes first when both are due together. The extra
    // lateness of a "latereply" is not added here: an answer still waiting when the switch happens
    // is discarded by Unplug.
    if (enterUpdate) {
        Queue({ Clock::now() + std::chrono::milliseconds(m_delayMs + m_updateDelayMs), u.pid, 0, {}, kEnterUpdate });
    }
}

// Keeps m_pending sorted by due time, because the loop looks only at its front. If one report is
// due in 300 ms and the next in 50, the second is moved to 300 and placed behind the first. Mode
// switches keep their own time.
void SimMouse::Queue(Pending p)
{
    if (p.action == kSendReport) {
        // reports leave in the order they were made, whatever the delay was
        for (const auto& q : m_pending) {
            if (q.action == kSendReport && q.due > p.due) {
                p.due = q.due;
            }
        }
    }
    // upper_bound inserts behind entries with the same due time, which preserves the order of
    // queueing.
    const auto at = std::upper_bound(
        m_pending.begin(), m_pending.end(), p.due, [](Clock::time_point t, const Pending& q) { return t < q.due; });
    m_pending.insert(at, std::move(p));
}

// Plays the update protocol: begin announces size and CRC, data arrives strictly in sequence, end
// checks the image and takes over its version. Each answer repeats the command byte and carries a
// status, 0 for success. Requests that are too short or have another report ID get no answer.
void SimMouse::HandleUpdateReport(Unit& u, int clientId, const std::vector<uint8_t>& req)
{
    if (req.size() < 2 || req[0] != 0xD0) {
        return;
    }
    std::vector<uint8_t> r(64, 0);
    r[0] = 0xD1;
    r[1] = req[1];
    // Refers into r, so r must keep its size until the answer is queued.
    uint8_t& status = r[2];
    auto at = [&](size_t k) -> uint8_t { return k < req.size() ? req[k] : 0; };
    bool leave = false;
    switch (req[1]) {
    case 0x01: // query
        r[3] = u.imageOpen ? 1 : 0;
        // Version in bytes 4 to 7, then the unit number low byte first (0253 as 53 02), then how
        // many image bytes have arrived.
        std::copy(u.device.firmware.begin(), u.device.firmware.end(), r.begin() + 4);
        r[8] = static_cast<uint8_t>(u.pid);
        r[9] = static_cast<uint8_t>(u.pid >> 8);
        PutLe32(r, 10, static_cast<uint32_t>(u.image.size()));
        break;
    case 0x02: { // begin: size, CRC
        const uint32_t size = Le32(req, 2);
        // The lower limit guarantees that the end command finds a whole header. A refused begin
        // leaves a transfer already under way untouched.
        if (size < kUpdateHeaderSize || size > kUpdateMaxImage) {
            status = 1;
            break;
        }
        u.imageSize = size;
        u.imageCrc = static_cast<uint16_t>(at(6) | (at(7) << 8));
        u.image.clear();
        u.imageOpen = true;
        break;
    }
    case 0x03: { // data: offset, length, bytes
        const uint32_t offset = Le32(req, 2);
        const size_t n = at(6);
        // Seven bytes come before the data, so 56 more make 63 and stay within a 64-byte report.
        if (!u.imageOpen || n < 1 || n > 56) {
            status = 1;
        } else if (offset != u.image.size()) {
            status = 2; // out of sequence: the next expected offset follows
        } else if (u.image.size() + n > u.imageSize) {
            status = 3;
        } else {
            for (size_t k = 0; k < n; ++k) {
                u.image.push_back(at(7 + k));
            }
        }
        // Sent with errors as well, so a client can resume. With 112 bytes stored, a repeated
        // block at offset 56 gets status 2 and the number 112, and nothing is stored twice.
        PutLe32(r, 3, static_cast<uint32_t>(u.image.size()));
        break;
    }
    case 0x04: { // end: check and burn
        if (!u.imageOpen) {
            status = 1;
            break;
        }
        // Closed whatever the checks say: after a failed end the client has to start over with
        // begin.
        u.imageOpen = false;
        static const char kMagic[8] = { 'T', 'Y', 'K', '4', '4', 'F', 'W', '\0' };
        // The size test comes first and, with the minimum enforced by begin, makes the header
        // reads below valid. An image of 272 bytes must state 256 at offset 12.
        if (u.image.size() != u.imageSize || DevsimCrc16Xmodem(u.image) != u.imageCrc) {
            status = 3;
        } else if (!std::equal(kMagic, kMagic + 8, u.image.begin())
            || Le32(u.image, 12) != u.imageSize - kUpdateHeaderSize) {
            status = 4;
        } else if (u.failNextBurn != 0) {
            // A failure set by "updatefail" is used up only by an image that has passed every
            // check; a bad image leaves it armed.
            status = static_cast<uint8_t>(u.failNextBurn);
            u.failNextBurn = 0;
        } else {
            // The version field of the header becomes the unit's firmware version, which the query
            // command and "state" then report.
            std::copy(u.image.begin() + 8, u.image.begin() + 12, u.device.firmware.begin());
            ++u.burns;
            leave = true;
        }
        break;
    }
    case 0x05: // leave without burning
        u.imageOpen = false;
        leave = true;
        break;
    default:
        status = 1;
        break;
    }
    Queue({ Clock::now() + std::chrono::milliseconds(m_delayMs), u.pid, clientId, r, kSendReport });
    // Leaving closes the client's socket, so it is queued m_burnMs later than the answer to let
    // the client hear the result first.
    if (leave) {
        Queue({ Clock::now() + std::chrono::milliseconds(m_delayMs + m_burnMs), u.pid, 0, {}, kLeaveUpdate });
    }
}

// Unplugs first, then changes the mode, because Plug picks the interfaces from updateMode. Clients
// are cut off and must find the new device; a half-sent image is lost. If plugging fails, the unit
// stays unplugged and only a message is printed.
void SimMouse::SwitchMode(Unit& u, bool update)
{
    Unplug(u);
    u.updateMode = update;
    u.image.clear();
    u.imageOpen = false;
    std::string error;
    if (!Plug(u, error)) {
        std::fprintf(stderr, "mouse %04X: %s\n", u.pid, error.c_str());
    }
}

// The one thread that reads from and answers the mouse clients. It holds m_mutex except while in
// poll, so control requests take effect only during that wait. Each pass sends what is due,
// rebuilds the poll set, waits, and handles what arrived.
void SimMouse::Loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        // send what is due
        const auto now = std::chrono::steady_clock::now();
        while (!m_pending.empty() && m_pending.front().due <= now) {
            // Taken out of the queue before it is acted on, because SwitchMode goes through
            // Unplug, which erases entries from m_pending.
            Pending p = std::move(m_pending.front());
            m_pending.pop_front();
            Unit& u = m_units[p.pid];
            if (p.action != kSendReport) {
                SwitchMode(u, p.action == kEnterUpdate);
                continue;
            }
            // Client numbers come from one counter for all interfaces, so at most one matches. If
            // that client has left meanwhile, the report is dropped.
            for (auto& f : u.ifaces) {
                const auto it = f.clients.find(p.clientId);
                if (it != f.clients.end()) {
                    SendFrame(it->second.fd, pwsim::kFrameInput, p.report);
                }
            }
        }
        int timeout = -1;
        if (!m_pending.empty()) {
            // The cast cuts off fractions, hence the added 1: with 4.6 ms left poll gets 5 instead
            // of 4, and does not wake early only to find nothing due.
            timeout = static_cast<int>(std::max<long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(m_pending.front().due - now).count() + 1));
        }
        // Parallel to fds: slots[i] says whose descriptor fds[i] is. The iface pointer is valid
        // only while the unit stays plugged.
        struct Slot {
            Unit* unit;
            Iface* iface;
            int clientId; // 0: the listening socket
        };
        std::vector<pollfd> fds { { m_wake, POLLIN, 0 } };
        std::vector<Slot> slots { { nullptr, nullptr, 0 } };
        for (auto& u : m_units) {
            for (auto& f : u.second.ifaces) {
                fds.push_back({ f.listenFd, POLLIN, 0 });
                slots.push_back({ &u.second, &f, 0 });
                for (auto& c : f.clients) {
                    fds.push_back({ c.second.fd, POLLIN, 0 });
                    slots.push_back({ &u.second, &f, c.first });
                }
            }
        }
        const uint64_t generation = m_plugGeneration;
        lock.unlock();
        const int r = poll(fds.data(), fds.size(), timeout);
        lock.lock();
        // Counted before the early exits below, so every return from poll lets a waiting Control
        // call go on.
        ++m_loopPasses;
        m_loopCv.notify_all();
        if (r <= 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            // Reading resets the eventfd; without it poll would return at once on every pass.
            // Sockets that were ready too are simply reported again next time.
            uint64_t v;
            [[maybe_unused]] ssize_t n = read(m_wake, &v, sizeof v);
            continue; // the sockets may have changed: rebuild the set
        }
        if (generation != m_plugGeneration) {
            continue; // plugged or unplugged meanwhile: the slots are stale
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) {
                continue;
            }
            Slot& s = slots[i];
            // The flag is enough here, because handling frames can unplug a unit but never plugs
            // it back: mode switches go through the queue. The slots skipped are picked up on the
            // next pass.
            if (!s.unit->plugged) {
                break; // unplugged while handling an earlier slot
            }
            if (s.clientId == 0) {
                const int c = accept4(s.iface->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    // Numbers are handed out in sequence rather than taken from the descriptor, so
                    // a delayed answer cannot reach a newcomer that was given the same descriptor.
                    s.iface->clients[m_nextClient++].fd = c;
                }
                continue;
            }
            auto it = s.iface->clients.find(s.clientId);
            if (it == s.iface->clients.end()) {
                continue;
            }
            uint8_t buf[4096];
            // Accepted sockets do not inherit the listener's non-blocking mode on Linux, so the
            // flag is needed to keep this read from stalling with the mutex held.
            const ssize_t n = recv(it->second.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) {
                // Zero means the client has closed. EAGAIN and EINTR only mean there is nothing to
                // read now, so the client stays.
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    close(it->second.fd);
                    s.iface->clients.erase(it);
                }
                continue;
            }
            auto& rx = it->second.rx;
            rx.insert(rx.end(), buf, buf + n);
            while (rx.size() >= 3) {
                const size_t len = rx[1] | (size_t(rx[2]) << 8);
                // After an impossible length there is no telling where the next frame starts, so
                // everything buffered is thrown away. The client stays connected.
                if (len > pwsim::kSimMaxPayload) {
                    rx.clear();
                    break;
                }
                // The rest of the frame has not arrived; the bytes stay in rx for a later read.
                if (rx.size() < 3 + len) {
                    break;
                }
                const uint8_t kind = rx[0];
                // Copied out and removed from rx before the call, since HandleFrame may destroy
                // the buffer by unplugging the unit.
                const std::vector<uint8_t> payload(rx.begin() + 3, rx.begin() + 3 + static_cast<long>(len));
                rx.erase(rx.begin(), rx.begin() + 3 + static_cast<long>(len));
                HandleFrame(*s.unit, *s.iface, s.clientId, kind, payload);
                // Must come before the loop tests rx again: after an unplug the client that owned
                // rx is gone.
                if (!s.unit->plugged) {
                    break;
                }
            }
            if (!s.unit->plugged) {
                break;
            }
        }
    }
}

// Reads the unit number as hex, so "304" and "0304" are the same. A missing argument means 0253;
// an unknown number gives null, which callers must check. Needs m_mutex held.
SimMouse::Unit* SimMouse::FindUnit(const std::vector<std::string>& args, size_t pidArg)
{
    uint16_t pid = 0x0253;
    if (args.size() > pidArg) {
        pid = static_cast<uint16_t>(std::strtoul(args[pidArg].c_str(), nullptr, 16));
    }
    const auto it = m_units.find(pid);
    return it == m_units.end() ? nullptr : &it->second;
}

// Called on the main thread. The request is carried out under the lock; errors return at once,
// while successes first wait for the loop to make a pass. Values follow "ok" after a space. The
// optional unit number comes after the request's own arguments.
std::string SimMouse::Control(const std::vector<std::string>& args)
{
    if (args.empty()) {
        return "error no request";
    }
    const std::string& what = args[0];
    std::string reply = "ok";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto unitAt = [&](size_t pidArg) { return FindUnit(args, pidArg); };
        if (what == "plug" || what == "unplug" || what == "replug") {
            Unit* u = unitAt(1);
            if (!u) {
                return "error no such unit";
            }
            // "replug" runs both steps. "plug" on a plugged unit changes nothing and still answers
            // "ok".
            if (what != "plug") {
                Unplug(*u);
            }
            std::string error;
            if (what != "unplug" && !Plug(*u, error)) {
                return "error " + error;
            }
        } else if (what == "unplug-on" && args.size() >= 2) {
            Unit* u = unitAt(2);
            if (!u) {
                return "error no such unit";
            }
            u->unplugOnCmd = static_cast<int>(std::strtoul(args[1].c_str(), nullptr, 16));
        } else if (what == "delay" && args.size() >= 2) {
            // Negative values become 0. The delay is shared by both units and affects answers
            // queued from now on, not those already waiting.
            m_delayMs = std::max(0, std::atoi(args[1].c_str()));
        } else if (what == "drop" && args.size() >= 2) {
            m_drop = std::max(0, std::atoi(args[1].c_str()));
        } else if (what == "send" && args.size() >= 2) {
            Unit* u = unitAt(2);
            std::vector<uint8_t> report;
            if (!u || !u->plugged || u->updateMode || !ParseHexBytes(args[1], report) || report.empty()) {
                return "error cannot send";
            }
            Broadcast(*u, report);
        } else if (what == "last" || what == "outputs") {
            Unit* u = unitAt(1);
            if (!u) {
                return "error no such unit";
            }
            reply += " " + (what == "last" ? Hex(u->lastOutput) : std::to_string(u->outputs));
        } else if (what == "record" && args.size() >= 2) {
            Unit* u = unitAt(2);
            const int tag = static_cast<int>(std::strtoul(args[1].c_str(), nullptr, 16));
            if (!u) {
                return "error no such unit";
            }
            const auto value = SimMouseRecordValue(u->state, u->device, tag);
            reply += " " + (value.empty() ? std::string("none") : Hex(value));
        } else if (what == "macro" && args.size() >= 2) {
            Unit* u = unitAt(2);
            if (!u) {
                return "error no such unit";
            }
            // Macro numbers are decimal, unlike record tags and unit numbers, which are hex.
            const auto it = u->state.macros.find(std::atoi(args[1].c_str()));
            reply += " " + (it == u->state.macros.end() ? std::string("none") : Hex(it->second));
        } else if (what == "macrobuffer" && args.size() >= 3) {
            Unit* u = unitAt(3);
            // Base 0 accepts decimal as well as 0x notation for both numbers.
            const size_t off = std::strtoul(args[1].c_str(), nullptr, 0);
            const size_t len = std::strtoul(args[2].c_str(), nullptr, 0);
            if (!u || off + len > u->state.macroBuffer.size()) {
                return "error out of range";
            }
            reply += " "
                + Hex({ u->state.macroBuffer.begin() + static_cast<long>(off),
                    u->state.macroBuffer.begin() + static_cast<long>(off + len) });
        } else if (what == "gif") {
            Unit* u = unitAt(1);
            if (!u) {
                return "error no such unit";
            }
            reply += " " + Hex(u->state.gifInfo) + " " + std::to_string(u->state.gif.size()) + " "
                + std::to_string(u->state.gifChunks);
        } else if (what == "gifdata") {
            Unit* u = unitAt(1);
            if (!u) {
                return "error no such unit";
            }
            reply += " " + Hex(u->state.gif);
        } else if (what == "tlv" && args.size() >= 2) {
            Unit* u = unitAt(2);
            std::vector<uint8_t> tlv;
            // "default" skips the parsing and leaves tlv empty, which clears an earlier override.
            if (!u || (args[1] != "default" && (!ParseHexBytes(args[1], tlv) || tlv.empty()))) {
                return "error bad tlv";
            }
            u->device.tlvOverride = tlv;
        } else if (what == "vendorreply" && args.size() >= 2) {
            Unit* u = unitAt(2);
            std::vector<uint8_t> block;
            if (!u || !ParseHexBytes(args[1], block) || block.empty() || block.size() > 62) {
                return "error bad vendor reply";
            }
            u->device.nextVendorReply = block;
        } else if (what == "writereply" && args.size() >= 3) {
            Unit* u = unitAt(3);
            const int tag = static_cast<int>(std::strtoul(args[1].c_str(), nullptr, 16));
            static const char* const forms[] = { "echo", "none", "bare", "read", "both" };
            if (!u || tag % 2 != 0 || tag > 0xFE
                || std::find(std::begin(forms), std::end(forms), args[2]) == std::end(forms)) {
                return "error bad write reply";
            }
            // "echo" is expressed by having no entry, so choosing it removes whatever form was set
            // for the tag.
            if (args[2] == "echo") {
                u->device.writeReplyForm.erase(tag);
            } else {
                u->device.writeReplyForm[tag] = args[2];
            }
        } else if (what == "latereply" && args.size() >= 3) {
            Unit* u = unitAt(3);
            const int tag = static_cast<int>(std::strtoul(args[1].c_str(), nullptr, 16));
            if (!u || tag % 2 != 0 || tag > 0xFE) {
                return "error bad late reply";
            }
            u->device.writeReplyLateMs[tag] = std::max(0, std::atoi(args[2].c_str()));
        } else if (what == "keepkeymap" && args.size() >= 2) {
            Unit* u = unitAt(2);
            if (!u || (args[1] != "on" && args[1] != "off")) {
                return "error bad keepkeymap";
            }
            u->device.keepKeyMap = args[1] == "on";
        } else if (what == "ignore" && args.size() >= 3) {
            Unit* u = unitAt(3);
            const long k = std::strtol(args[2].c_str(), nullptr, 10);
            if (!u || k < 1) {
                return "error bad ignore";
            }
            u->ignoreCmd = static_cast<int>(std::strtoul(args[1].c_str(), nullptr, 16));
            // Stored as the number of matching commands to let through first; "ignore 20 1"
            // therefore swallows the very next one.
            u->ignoreAfter = static_cast<int>(k - 1);
        } else if (what == "history" && args.size() >= 2) {
            Unit* u = unitAt(2);
            if (!u) {
                return "error no such unit";
            }
            // Asking for more than is kept gives all there is. Output runs from older to newer:
            // with 10 reports stored and 3 wanted, entries 7, 8 and 9 are printed.
            const size_t n = std::min<size_t>(std::strtoul(args[1].c_str(), nullptr, 10), u->history.size());
            for (size_t k = u->history.size() - n; k < u->history.size(); ++k) {
                reply += " " + Hex(u->history[k]);
            }
        } else if (what == "wireless" && args.size() >= 2) {
            Unit* u = unitAt(2);
            if (!u) {
                return "error no such unit";
            }
            u->state.wireless = static_cast<uint8_t>(std::atoi(args[1].c_str()));
        } else if (what == "battery" && args.size() >= 2) {
            Unit* u = unitAt(2);
            const long v = std::strtol(args[1].c_str(), nullptr, 10);
            if (!u || v < 0 || v > 100) {
                return "error bad battery";
            }
            u->device.battery = static_cast<uint8_t>(v);
        } else if (what == "temperature" && args.size() >= 2) {
            Unit* u = unitAt(2);
            const long v = std::strtol(args[1].c_str(), nullptr, 10);
            if (!u || v < 0 || v > 2) {
                return "error bad temperature mode";
            }
            u->device.temperatureMode = static_cast<uint8_t>(v);
        } else if (what == "firmware" && args.size() >= 2) {
            Unit* u = unitAt(2);
            unsigned a = 0, b = 0, c = 0, d = 0;
            char tail = 0;
            if (!u || std::sscanf(args[1].c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255
                || c > 255 || d > 255) {
                return "error bad firmware version";
            }
            u->device.firmware = { { static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
                static_cast<uint8_t>(d) } };
        } else if (what == "specialkey" && args.size() >= 3) {
            Unit* u = unitAt(3);
            if (!u || !u->plugged || u->updateMode) {
                return "error cannot send";
            }
            std::vector<uint8_t> report(64, 0);
            report[0] = 0xA1;
            report[1] = 0x51;
            report[2] = static_cast<uint8_t>(std::strtoul(args[1].c_str(), nullptr, 16));
            report[3] = static_cast<uint8_t>(std::strtoul(args[2].c_str(), nullptr, 16));
            Broadcast(*u, report);
        } else if (what == "update" || what == "leave-update") {
            Unit* u = unitAt(1);
            if (!u || !u->plugged) {
                return "error no such unit";
            }
            // A unit already in the wanted mode is left alone and keeps its clients. Otherwise the
            // switch happens here directly, without the delays of a switch asked for by a client.
            if (u->updateMode != (what == "update")) {
                SwitchMode(*u, what == "update");
            }
        } else if (what == "updatefail" && args.size() >= 2) {
            Unit* u = unitAt(2);
            const long v = std::strtol(args[1].c_str(), nullptr, 10);
            if (!u || v < 1 || v > 255) {
                return "error bad status";
            }
            // Zero is excluded because it stands for no failure, and 255 is the most the status
            // byte can carry.
            u->failNextBurn = static_cast<int>(v);
        } else if ((what == "updatedelay" || what == "burntime") && args.size() >= 2) {
            (what == "updatedelay" ? m_updateDelayMs : m_burnMs) = std::max(0, std::atoi(args[1].c_str()));
        } else if (what == "state") {
            Unit* u = unitAt(1);
            if (!u) {
                return "error no such unit";
            }
            char fw[32];
            std::snprintf(fw, sizeof fw, "%u.%u.%u.%u", u->device.firmware[0], u->device.firmware[1],
                u->device.firmware[2], u->device.firmware[3]);
            reply += std::string(!u->plugged ? " unplugged"
                             : u->updateMode ? " update"
                                             : " normal")
                + " firmware=" + fw + " burns=" + std::to_string(u->burns);
        } else {
            return "error unknown mouse request " + what;
        }
    }
    // Wake the loop and wait for its next pass, so sockets closed here are
    // really gone (and new ones watched) before the caller hears "ok".
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t pass = m_loopPasses;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(m_wake, &one, sizeof one);
    // The time limit and the m_stop test keep the caller from hanging when the loop has ended or
    // is stuck. The reply is returned in either case.
    m_loopCv.wait_for(lock, std::chrono::seconds(5), [&] { return m_loopPasses > pass || m_stop; });
    return reply;
}
