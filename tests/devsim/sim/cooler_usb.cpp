// Simulated QLC31 cooler on USB ("--cooler-usb", control name "cooler-usb").
//
// The device is the socket "usb-e2b7-7001.sock" in the simulator folder,
// speaking the link protocol of shared/cooler/SimUsbWire.h: one configuration
// with interrupt OUT 0x01 (64 bytes) and interrupt IN 0x82 (65 bytes) on
// interface 0, plus a bulk IN 0x83 that the host must not choose. Every packet
// to the host goes out zero-padded to 65 bytes in one IN transfer.
//
// Control requests ("cooler-usb <knob> ..."), each answered "ok ..." or "error ...":
//   drop N            drop the next N replies (heartbeats are not replies)
//   delay MS          send every reply MS milliseconds late (0: at once)
//   errorframe K [C]  answer frame K of the next image upload with status C (default 2)
//   badsum N          corrupt the checksum of the next N packets to the host
//   split on|off      send each packet in two IN transfers
//   merge on|off      gather packets for 5 ms and send them back to back in one
//                     IN transfer, padded to a multiple of 65 bytes
//   heartbeat MS      heartbeat period (0: none; default 1000)
//   interval MS       interrupt polling interval: transfers in both directions
//                     complete only on the next multiple of MS (0: at once)
//   acktimeout MS     how long a readback frame waits for its acknowledgement
//   noendpoints on|off  offer no interrupt endpoints to hosts that connect later
//   claimfail on|off    refuse interface claims
//   unplug | plug     remove / recreate the device socket
//   firmware TEXT     firmware version reported by 0x01
//   inject HEX        send these bytes to the host as one packet (no sum fixed)
//   last N            hex of the last N packets received (oldest first)
//   last clear        forget the packets received so far
//   received          how many packets were received since start
//   power N           heartbeat power flag (0: insufficient supply; default 1)
//   refuseinfo on|off answer 0xC4 with status 1
//   flashfault on|off store accepted images corrupted (0xC5 byte 13 then 1)
//   infocrc HEX|off   0xC5 reports this CRC for the stored image (its own check
//                     of the bytes, byte 13, unchanged)
//   hold CMD on|off   keep back the replies to command CMD (hex); off sends
//                     the kept ones in their order
//   bootrefuse on|off answer 0x05 with status 1
//   bootdelay MS      from the 0x05 reply to the upgrade mode (default 100)
//   upgrademode       enter the upgrade mode now
//   drive L           the upgrade drive's letter (default D)
//   driveid PID VID   the drive's product and vendor id texts
//   burntime MS       how long a good image burns (default 500)
//   burnfail CODE     the next burn ends with CODE
//   rebootdelay MS    from a good burn to the cooler back on USB (default 300)
//   factory           restore the factory settings as 0xF0 does
//   flood MS          for MS milliseconds send long-frame pieces back to back
//                     without waiting for acknowledgements (0: stop)
//   get FIELD         state: image, upload, light, effects, screen, scene, sysinfo,
//                     audio, keys, onoff, cooling, showpos, bad, heartbeats,
//                     clients, upgrade, acks (0xC8 acknowledgements received),
//                     flood (pieces sent, whether one runs)
// The layouts and choices are written down in tests/devsim/PROTOCOL.md.
#include "DevsimDevice.h"
#include "DevsimTasks.h"
#include "cooler_model.h"

#include "../../../shared/cooler/SimUsbWire.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = CoolerModel::Bytes;

constexpr uint8_t kEpOut = 0x01;
constexpr uint8_t kEpIn = 0x82;
constexpr size_t kInPacket = 65;

// The stand-in firmware image (.ufw) that the upgrade mode burns.
constexpr size_t kUfwHeader = 48;
const char kUfwMagic[8] = { 'K', 'G', 'U', 'F', 'W', '1', '\0', '\0' };

// Result codes written to RESULT.
constexpr int kBurnOk = 0;
constexpr int kBurnBadHeader = 1;
constexpr int kBurnWrongDevice = 2;
constexpr int kBurnBadPayload = 3;

std::string fixedText(const Bytes& b, size_t offset, size_t width)
{
    std::string t;
    for (size_t i = offset; i < offset + width && b[i] != 0; ++i) {
        t += static_cast<char>(b[i]);
    }
    return t;
}

// Writes a small text file whole, through a temporary name, so a reader never
// sees it half written.
bool writeFileAtomic(const std::string& path, const std::string& text)
{
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!(f << text)) {
            return false;
        }
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

std::string hex(const Bytes& b)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

class CoolerUsbDevice final : public DevsimDevice {
public:
    explicit CoolerUsbDevice(const std::string& dir)
        : m_dir(dir)
        , m_path(dir + "/" + SimUsbWire::SocketName(0xE2B7, 0x7001))
    {
    }
    ~CoolerUsbDevice() override { Stop(); }

    bool Start(std::string& error) override
    {
        if (!m_tasks.Open() || !plug()) {
            error = "cannot create " + m_path;
            return false;
        }
        m_thread = std::thread([this] { loop(); });
        return true;
    }

    void Stop() override
    {
        if (!m_thread.joinable()) {
            return;
        }
        m_stop = true;
        m_tasks.Wake();
        m_thread.join();
        unplug();
        if (m_upgradeMode) {
            leaveUpgradeMode();
            unplug();
        }
        m_tasks.Close();
    }

    std::string Control(const std::vector<std::string>& args) override
    {
        if (args.empty()) {
            return "error no knob";
        }
        // Every request runs on the device thread, which owns all state.
        return m_tasks.Call([this, args] { return control(args); });
    }

private:
    struct Outgoing {
        Clock::time_point due;
        Bytes packet;
    };
    struct Incoming {
        Clock::time_point due;
        SimUsbWire::Frame frame;
    };

    bool plug()
    {
        if (m_listen >= 0) {
            return true;
        }
        m_listen = DevsimListenUnix(m_path);
        if (m_listen < 0) {
            return false;
        }
        m_nextHeartbeat = Clock::now() + std::chrono::milliseconds(m_heartbeatMs);
        return true;
    }

    void dropClient()
    {
        if (m_client >= 0) {
            close(m_client);
            m_client = -1;
        }
        m_rx.clear();
        m_out.clear();
        m_in.clear();
        m_held.clear(); // kept-back replies belong to the connection that asked
        m_model.AbortReadback();
    }

    void unplug()
    {
        dropClient();
        if (m_listen >= 0) {
            close(m_listen);
            m_listen = -1;
            unlink(m_path.c_str());
        }
    }

    void acceptClient()
    {
        const int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            return;
        }
        dropClient(); // a new host connection replaces the old one
        m_client = c;
        ++m_clients;
        std::vector<SimUsbWire::EndpointRecord> eps;
        if (!m_noEndpoints) {
            eps.push_back({ kEpOut, 0x03, 64, 0, 0 });
            eps.push_back({ kEpIn, 0x03, static_cast<uint16_t>(kInPacket), 0, 0 });
        }
        eps.push_back({ 0x83, 0x02, 512, 0, 0 });
        sendRaw(SimUsbWire::EncodeDescriptor(0xE2B7, 0x7001, eps));
    }

    void sendRaw(const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (m_client >= 0 && done < bytes.size()) {
            const ssize_t n = send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                dropClient();
                return;
            }
            done += static_cast<size_t>(n);
        }
    }

    void sendIn(const Bytes& data) { sendRaw(SimUsbWire::Encode(SimUsbWire::In, kEpIn, data.data(), data.size())); }

    // Queues packets to the host, replies subject to drop/delay.
    void queue(const Bytes& packet, bool reply)
    {
        if (reply && m_drop > 0) {
            --m_drop;
            return;
        }
        Bytes p = packet;
        if (m_badsum > 0) {
            --m_badsum;
            p.back() = static_cast<uint8_t>(p.back() ^ 0x5A);
        }
        auto due = Clock::now();
        if (reply) {
            due += std::chrono::milliseconds(m_delayMs);
        }
        if (m_merge) {
            due += std::chrono::milliseconds(5);
        }
        due = nextSlot(due + (m_intervalMs > 0 ? std::chrono::microseconds(1) : std::chrono::microseconds(0)));
        if (!m_out.empty() && due < m_out.back().due) {
            due = m_out.back().due; // keep the order of the queue
        }
        m_out.push_back({ due, p });
    }

    void flush()
    {
        const auto now = Clock::now();
        Bytes merged;
        while (!m_out.empty() && m_out.front().due <= now) {
            Bytes p = m_out.front().packet;
            m_out.pop_front();
            if (m_merge) {
                merged.insert(merged.end(), p.begin(), p.end());
                continue;
            }
            p.resize(kInPacket, 0);
            if (m_split) {
                sendIn(Bytes(p.begin(), p.begin() + 7));
                sendIn(Bytes(p.begin() + 7, p.end()));
            } else {
                sendIn(p);
            }
        }
        if (!merged.empty()) {
            merged.resize((merged.size() + kInPacket - 1) / kInPacket * kInPacket, 0);
            for (size_t off = 0; off < merged.size(); off += 1950) {
                sendIn(Bytes(merged.begin() + static_cast<std::ptrdiff_t>(off),
                    merged.begin() + static_cast<std::ptrdiff_t>(std::min(merged.size(), off + 1950))));
            }
        }
    }

    void pumpReadback()
    {
        if (m_model.ReadbackActive() && !m_model.ReadbackAwaitingAck()) {
            queue(m_model.NextReadbackFrame(), false);
            m_readbackDeadline = Clock::now() + std::chrono::milliseconds(m_ackTimeoutMs);
        }
        if (m_model.ReadbackAwaitingAck() && Clock::now() > m_readbackDeadline) {
            m_model.AbortReadback();
        }
    }

    bool flooding(Clock::time_point now) const { return m_client >= 0 && now < m_floodUntil; }

    // A batch of flood pieces, each in its own IN transfer, between two looks
    // at the host's packets and the control requests.
    void pumpFlood()
    {
        for (int i = 0; i < kFloodBatch && flooding(Clock::now()); ++i) {
            Bytes piece = CoolerModel::FloodPiece(m_floodSent++);
            piece.resize(kInPacket, 0);
            sendIn(piece);
        }
    }

    // Next interrupt slot at or after t (t itself without an interval).
    Clock::time_point nextSlot(Clock::time_point t) const
    {
        if (m_intervalMs <= 0) {
            return t;
        }
        const auto step = std::chrono::milliseconds(m_intervalMs);
        const auto since = t - m_epoch;
        return m_epoch + ((since + step - std::chrono::nanoseconds(1)) / step) * step;
    }

    void onFrame(const SimUsbWire::Frame& f)
    {
        if (m_intervalMs > 0 && f.type == SimUsbWire::Out) {
            m_in.push_back({ nextSlot(Clock::now() + std::chrono::microseconds(1)), f });
            return;
        }
        handleFrame(f);
    }

    void handleDueFrames()
    {
        const auto now = Clock::now();
        while (!m_in.empty() && m_in.front().due <= now) {
            const SimUsbWire::Frame f = m_in.front().frame;
            m_in.pop_front();
            handleFrame(f);
        }
    }

    void handleFrame(const SimUsbWire::Frame& f)
    {
        if (f.type == SimUsbWire::Claim) {
            const uint8_t status = (m_claimFail || f.payload.size() != 1 || f.payload[0] != 0) ? 1 : 0;
            sendRaw(SimUsbWire::Encode(SimUsbWire::ClaimResult, 0, &status, 1));
            return;
        }
        if (f.type != SimUsbWire::Out || f.endpoint != kEpOut || f.payload.size() < 2) {
            return;
        }
        // One packet from the start of the transfer; the rest is padding.
        const size_t length = std::min<size_t>(f.payload[1], f.payload.size());
        const Bytes packet(f.payload.begin(), f.payload.begin() + static_cast<std::ptrdiff_t>(length));
        m_log.push_back(packet);
        ++m_received;
        if (m_log.size() > 64) {
            m_log.pop_front();
        }
        std::vector<Bytes> replies;
        m_model.Handle(packet, replies);
        for (const auto& r : replies) {
            if (r.size() > 2 && m_hold.count(r[2]) != 0) {
                m_held.push_back(r);
                continue;
            }
            queue(r, true);
        }
        if (packet.size() == 5 && packet[0] == 0xA5 && packet[2] == 0xC8) {
            ++m_acks; // the host's acknowledgement of a 0xC8 frame
        }
        if (m_model.bootRequested && !m_bootPending) {
            m_model.bootRequested = false;
            m_bootPending = true;
            m_bootAt = Clock::now() + std::chrono::milliseconds(m_bootDelayMs);
        }
    }

    void readClient()
    {
        uint8_t buf[8192];
        const ssize_t n = recv(m_client, buf, sizeof buf, 0);
        if (n <= 0) {
            dropClient();
            return;
        }
        m_rx.insert(m_rx.end(), buf, buf + n);
        SimUsbWire::Frame f;
        int r;
        while ((r = SimUsbWire::Decode(m_rx, f)) > 0) {
            onFrame(f);
        }
        if (r < 0) {
            dropClient();
        }
    }

    void loop()
    {
        while (!m_stop) {
            const auto now = Clock::now();
            auto next = now + std::chrono::milliseconds(200);
            if (m_heartbeatMs > 0 && m_client >= 0) {
                next = std::min(next, m_nextHeartbeat);
            }
            if (!m_out.empty()) {
                next = std::min(next, m_out.front().due);
            }
            if (!m_in.empty()) {
                next = std::min(next, m_in.front().due);
            }
            if (m_bootPending) {
                next = std::min(next, m_bootAt);
            }
            if (flooding(now)) {
                next = now;
            }
            if (m_upgradeMode) {
                next = std::min(next, now + std::chrono::milliseconds(kDrivePollMs));
            }
            // Wait on the real deadline: a millisecond count would round a
            // sub-millisecond wait down to 0 and spin until it passes.
            const long long waitNs
                = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - now).count());
            const timespec timeout { static_cast<time_t>(waitNs / 1000000000), static_cast<long>(waitNs % 1000000000) };
            pollfd fds[3] = { { m_tasks.Fd(), POLLIN, 0 }, { m_listen, POLLIN, 0 }, { m_client, POLLIN, 0 } };
            ppoll(fds, 3, &timeout, nullptr);
            if (fds[0].revents & POLLIN) {
                m_tasks.RunPending();
            }
            if (m_listen >= 0 && fds[1].fd == m_listen && (fds[1].revents & POLLIN)) {
                acceptClient();
            }
            if (m_client >= 0 && fds[2].fd == m_client && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
                readClient();
            }
            if (m_client >= 0 && m_heartbeatMs > 0 && Clock::now() >= m_nextHeartbeat) {
                queue(m_model.HeartBeat(), false);
                ++m_heartbeats;
                m_nextHeartbeat = Clock::now() + std::chrono::milliseconds(m_heartbeatMs);
            }
            if (m_client >= 0) {
                handleDueFrames();
                pumpReadback();
                flush();
                pumpFlood();
            }
            // Leave for the upgrade mode once the 0x05 reply has gone out.
            if (m_bootPending && Clock::now() >= m_bootAt && m_out.empty()) {
                m_bootPending = false;
                enterUpgradeMode();
            }
            if (m_upgradeMode) {
                serviceDrive();
            }
        }
    }

    // ---- upgrade mode: the cooler as a drive folder ----

    std::string driveDir() const { return m_dir + "/drives/" + m_driveLetter; }

    void enterUpgradeMode()
    {
        if (m_upgradeMode) {
            return;
        }
        unplug(); // the cooler drops off USB
        const std::string drives = m_dir + "/drives";
        mkdir(drives.c_str(), 0700);
        // The drive appears whole, as a mounted one does: filled under another
        // name, then renamed into place.
        const std::string staging = drives + "/." + m_driveLetter + ".new";
        mkdir(staging.c_str(), 0700);
        writeFileAtomic(staging + "/DEVICE.INF", "pid=" + m_drivePid + "\nvid=" + m_driveVid + "\n");
        rename(staging.c_str(), driveDir().c_str());
        m_upgradeMode = true;
        m_burning = false;
    }

    void leaveUpgradeMode()
    {
        const std::string dir = driveDir();
        // the drive goes with everything in it (the host's part files too)
        if (DIR* d = opendir(dir.c_str())) {
            std::vector<std::string> names;
            while (dirent* e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                    names.push_back(e->d_name);
                }
            }
            closedir(d);
            for (const auto& name : names) {
                unlink((dir + "/" + name).c_str());
            }
        }
        rmdir(dir.c_str());
        rmdir((m_dir + "/drives").c_str()); // only when no other drive is there
        m_upgradeMode = false;
        m_burning = false;
        m_model.bootRequested = false;
        plug(); // back on USB, running what was burnt
    }

    // Takes an image placed in the drive, burns it with progress, and reports.
    void serviceDrive()
    {
        const std::string dir = driveDir();
        const auto now = Clock::now();
        if (!m_burning) {
            const std::string image = dir + "/FIRMWARE.UFW";
            std::ifstream f(image, std::ios::binary);
            if (!f) {
                return;
            }
            m_burnImage.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
            f.close();
            unlink(image.c_str()); // taken
            unlink((dir + "/RESULT").c_str());
            m_burnCode = checkImage(m_burnImage);
            if (m_burnCode == kBurnOk && m_failNextBurn != 0) {
                m_burnCode = m_failNextBurn;
                m_failNextBurn = 0;
            }
            m_burning = true;
            m_burnStart = now;
            m_lastProgress = -1;
            writeProgress(0);
            return;
        }
        if (m_rebootAt != Clock::time_point() && now >= m_rebootAt) {
            m_rebootAt = Clock::time_point();
            leaveUpgradeMode();
            return;
        }
        if (m_rebootAt != Clock::time_point()) {
            return;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_burnStart).count();
        // a refused image is reported at once; a good one after the burn time
        const long long total = m_burnCode == kBurnOk ? m_burnMs : 0;
        if (elapsed < total) {
            writeProgress(static_cast<int>(elapsed * 100 / std::max<long long>(1, total)));
            return;
        }
        if (m_burnCode == kBurnOk) {
            writeProgress(100);
            m_model.firmware = fixedText(m_burnImage, 24, 16);
            ++m_burns;
            m_rebootAt = now + std::chrono::milliseconds(m_rebootMs);
        } else {
            m_burning = false; // still in upgrade mode: the host may try again
        }
        writeFileAtomic(dir + "/RESULT", std::to_string(m_burnCode) + "\n");
        if (m_burnCode != kBurnOk) {
            m_burnImage.clear();
        }
    }

    void writeProgress(int percent)
    {
        if (percent != m_lastProgress) {
            m_lastProgress = percent;
            writeFileAtomic(driveDir() + "/PROGRESS", std::to_string(percent) + "\n");
        }
    }

    int checkImage(const Bytes& b) const
    {
        if (b.size() < kUfwHeader || !std::equal(kUfwMagic, kUfwMagic + 8, b.begin())
            || CoolerModel::Crc16Xmodem(Bytes(b.begin(), b.begin() + 46)) != (b[46] | (b[47] << 8))) {
            return kBurnBadHeader;
        }
        if (fixedText(b, 8, 12) != m_drivePid || fixedText(b, 20, 4) != m_driveVid) {
            return kBurnWrongDevice;
        }
        const std::string version = fixedText(b, 24, 16);
        const uint32_t length = static_cast<uint32_t>(b[40] | (b[41] << 8) | (b[42] << 16)) | (uint32_t(b[43]) << 24);
        if (version.empty() || version.size() > 15 || length != b.size() - kUfwHeader
            || CoolerModel::Crc16Xmodem(Bytes(b.begin() + kUfwHeader, b.end())) != (b[44] | (b[45] << 8))) {
            return version.empty() || version.size() > 15 ? kBurnBadHeader : kBurnBadPayload;
        }
        return kBurnOk;
    }

    static bool onOff(const std::string& s, bool& value)
    {
        if (s == "on" || s == "1") {
            value = true;
            return true;
        }
        if (s == "off" || s == "0") {
            value = false;
            return true;
        }
        return false;
    }

    static bool number(const std::string& s, int& value)
    {
        try {
            size_t used = 0;
            value = std::stoi(s, &used, 0);
            return used == s.size() && value >= 0;
        } catch (...) {
            return false;
        }
    }

    std::string control(const std::vector<std::string>& a)
    {
        const std::string& knob = a[0];
        int n = 0;
        if (knob == "unplug") {
            unplug();
            return "ok";
        }
        if (knob == "plug") {
            if (m_upgradeMode) {
                return "error in upgrade mode";
            }
            return plug() ? "ok" : "error cannot create socket";
        }
        if (knob == "upgrademode") {
            m_bootPending = false;
            enterUpgradeMode();
            return "ok";
        }
        if (knob == "power" && a.size() == 2 && number(a[1], n) && n <= 255) {
            m_model.powerFlag = static_cast<uint8_t>(n);
            return "ok";
        }
        if (knob == "burnfail" && a.size() == 2 && number(a[1], n) && n > 0) {
            m_failNextBurn = n;
            return "ok";
        }
        if ((knob == "bootdelay" || knob == "burntime" || knob == "rebootdelay") && a.size() == 2 && number(a[1], n)) {
            (knob == "bootdelay" ? m_bootDelayMs : knob == "burntime" ? m_burnMs : m_rebootMs) = n;
            return "ok";
        }
        if (knob == "drive" && a.size() == 2 && a[1].size() == 1 && a[1][0] >= 'A' && a[1][0] <= 'Z') {
            if (m_upgradeMode) {
                return "error in upgrade mode";
            }
            m_driveLetter = a[1];
            return "ok";
        }
        if (knob == "driveid" && a.size() == 3 && !a[1].empty() && a[1].size() <= 12 && !a[2].empty()
            && a[2].size() <= 4) {
            if (m_upgradeMode) {
                return "error in upgrade mode";
            }
            m_drivePid = a[1];
            m_driveVid = a[2];
            return "ok";
        }
        if (knob == "drop" && a.size() == 2 && number(a[1], n)) {
            m_drop = n;
            return "ok";
        }
        if ((knob == "delay" || knob == "badsum" || knob == "heartbeat" || knob == "acktimeout" || knob == "interval")
            && a.size() == 2 && number(a[1], n)) {
            if (knob == "drop")
                m_drop = n;
            if (knob == "delay")
                m_delayMs = n;
            if (knob == "badsum")
                m_badsum = n;
            if (knob == "acktimeout")
                m_ackTimeoutMs = n;
            if (knob == "interval")
                m_intervalMs = n;
            if (knob == "heartbeat") {
                m_heartbeatMs = n;
                m_nextHeartbeat = Clock::now() + std::chrono::milliseconds(n);
            }
            return "ok";
        }
        if (knob == "errorframe" && (a.size() == 2 || a.size() == 3) && number(a[1], n) && n > 0) {
            int code = 2;
            if (a.size() == 3 && (!number(a[2], code) || code == 0 || code > 255)) {
                return "error bad code";
            }
            m_model.SetErrorAtFrame(n, static_cast<uint8_t>(code));
            return "ok";
        }
        if ((knob == "refuseinfo" || knob == "bootrefuse" || knob == "flashfault") && a.size() == 2) {
            bool v = false;
            if (!onOff(a[1], v)) {
                return "error expected on or off";
            }
            (knob == "refuseinfo"          ? m_model.refuseImageInfo
                    : knob == "bootrefuse" ? m_model.refuseBootMode
                                           : m_model.flashFault)
                = v;
            return "ok";
        }
        if (knob == "infocrc" && a.size() == 2) {
            if (a[1] == "off") {
                m_model.reportedCrc = -1;
                return "ok";
            }
            if (!number("0x" + a[1], n) || n > 0xFFFF) {
                return "error bad crc";
            }
            m_model.reportedCrc = n;
            return "ok";
        }
        if (knob == "hold" && a.size() == 3 && number("0x" + a[1], n) && n <= 0xFF) {
            bool v = false;
            if (!onOff(a[2], v)) {
                return "error expected on or off";
            }
            if (v) {
                m_hold.insert(static_cast<uint8_t>(n));
                return "ok";
            }
            m_hold.erase(static_cast<uint8_t>(n));
            std::deque<Bytes> still;
            for (const Bytes& r : m_held) {
                if (r[2] == n) {
                    queue(r, true);
                } else {
                    still.push_back(r);
                }
            }
            m_held.swap(still);
            return "ok";
        }
        if (knob == "flood" && a.size() == 2 && number(a[1], n) && n <= 600000) {
            m_floodUntil = Clock::now() + std::chrono::milliseconds(n);
            return "ok";
        }
        if (knob == "factory") {
            m_model.FactoryReset();
            return "ok";
        }
        if ((knob == "split" || knob == "merge" || knob == "noendpoints" || knob == "claimfail") && a.size() == 2) {
            bool v = false;
            if (!onOff(a[1], v)) {
                return "error expected on or off";
            }
            (knob == "split"                ? m_split
                    : knob == "merge"       ? m_merge
                    : knob == "noendpoints" ? m_noEndpoints
                                            : m_claimFail)
                = v;
            return "ok";
        }
        if (knob == "firmware" && a.size() == 2) {
            m_model.firmware = a[1];
            return "ok";
        }
        if (knob == "inject" && a.size() == 2 && !a[1].empty() && a[1].size() % 2 == 0
            && a[1].size() <= 2 * kInPacket) {
            Bytes packet;
            for (size_t i = 0; i < a[1].size(); i += 2) {
                int v = 0;
                if (!number("0x" + a[1].substr(i, 2), v)) {
                    return "error bad hex";
                }
                packet.push_back(static_cast<uint8_t>(v));
            }
            queue(packet, false);
            return "ok";
        }
        if (knob == "last" && a.size() == 2 && a[1] == "clear") {
            m_log.clear();
            return "ok";
        }
        if (knob == "last" && a.size() == 2 && number(a[1], n)) {
            std::string reply = "ok";
            const size_t count = std::min<size_t>(static_cast<size_t>(n), m_log.size());
            for (size_t i = m_log.size() - count; i < m_log.size(); ++i) {
                reply += " " + hex(m_log[i]);
            }
            return reply;
        }
        if (knob == "received" && a.size() == 1) {
            return "ok " + std::to_string(m_received); // packets taken since start, for "last" windows
        }
        if (knob == "get" && a.size() == 2) {
            return get(a[1]);
        }
        return "error unknown knob " + knob;
    }

    std::string get(const std::string& field)
    {
        std::ostringstream s;
        s << "ok ";
        const CoolerModel& m = m_model;
        if (field == "upgrade") {
            s << "mode=" << (m_upgradeMode ? "upgrade" : "normal") << " drive=" << (m_upgradeMode ? driveDir() : "-")
              << " burns=" << m_burns << " firmware=" << m.firmware;
        } else if (field == "image") {
            s << "size=" << m.image.size() << " crc=" << CoolerModel::Crc16Xmodem(m.image) << " id=" << m.imageId
              << " check=" << int(m.ImageCheck()) << " hex="
              << hex(Bytes(m.image.begin(),
                     m.image.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(16, m.image.size()))));
        } else if (field == "upload") {
            s << "frames=" << m.uploadFrames << " raw=" << m.lastUploadRaw.size();
        } else if (field == "light") {
            s << "switch=" << int(m.lightSwitch) << " mode=" << int(m.currentLightMode)
              << " effect=" << hex(Bytes(m.effects[m.currentLightMode].begin(), m.effects[m.currentLightMode].end()));
        } else if (field == "screen") {
            s << "switch=" << int(m.screenSwitch);
        } else if (field == "scene") {
            s << "mode=" << int(m.sceneMode);
        } else if (field == "sysinfo") {
            s << hex(m.systemInfo);
        } else if (field == "audio") {
            s << m.audioLevel;
        } else if (field == "keys") {
            s << m.keyPresses;
        } else if (field == "onoff") {
            s << int(m.followPc) << " " << int(m.startOnPower);
        } else if (field == "effects") {
            for (uint8_t mode = 1; mode <= 8; ++mode) {
                s << (mode > 1 ? " " : "") << hex(Bytes(m.effects[mode].begin(), m.effects[mode].end()));
            }
        } else if (field == "cooling") {
            s << "mode=" << int(m.currentCoolingMode) << " form=" << int(m.currentCoolingForm)
              << " cfg=" << hex(m.cooling[m.currentCoolingMode][m.currentCoolingForm]);
        } else if (field == "showpos") {
            s << hex(m.showPos);
        } else if (field == "bad") {
            s << m.badRequests;
        } else if (field == "heartbeats") {
            s << m_heartbeats;
        } else if (field == "clients") {
            s << m_clients;
        } else if (field == "acks") {
            s << m_acks;
        } else if (field == "flood") {
            s << "sent=" << m_floodSent << " active=" << (flooding(Clock::now()) ? 1 : 0);
        } else {
            return "error unknown field " + field;
        }
        return s.str();
    }

    static constexpr int kDrivePollMs = 20;
    static constexpr int kFloodBatch = 32;

    const std::string m_dir;
    const std::string m_path;
    // upgrade mode
    bool m_bootPending = false;
    Clock::time_point m_bootAt;
    bool m_upgradeMode = false;
    bool m_burning = false;
    Bytes m_burnImage;
    int m_burnCode = 0;
    int m_failNextBurn = 0;
    int m_lastProgress = -1;
    int m_burns = 0;
    Clock::time_point m_burnStart;
    Clock::time_point m_rebootAt;
    int m_bootDelayMs = 100;
    int m_burnMs = 500;
    int m_rebootMs = 300;
    std::string m_driveLetter = "D";
    std::string m_drivePid = "QLC31";
    std::string m_driveVid = "E2B7";
    int m_listen = -1;
    int m_client = -1;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
    DevsimTasks m_tasks;

    CoolerModel m_model;
    std::vector<uint8_t> m_rx;
    std::deque<Outgoing> m_out;
    std::deque<Incoming> m_in;
    int m_intervalMs = 0;
    Clock::time_point m_epoch = Clock::now();
    std::deque<Bytes> m_log;
    uint64_t m_received = 0;
    std::set<uint8_t> m_hold; // commands whose replies are kept back
    std::deque<Bytes> m_held;
    int m_drop = 0;
    int m_delayMs = 0;
    int m_badsum = 0;
    int m_heartbeatMs = 1000;
    int m_ackTimeoutMs = 2000;
    int m_heartbeats = 0;
    int m_clients = 0;
    uint64_t m_acks = 0;
    uint64_t m_floodSent = 0;
    Clock::time_point m_floodUntil;
    bool m_split = false;
    bool m_merge = false;
    bool m_noEndpoints = false;
    bool m_claimFail = false;
    Clock::time_point m_nextHeartbeat = Clock::now();
    Clock::time_point m_readbackDeadline = Clock::now();
};

DevsimRegistrar reg("cooler-usb", [](const std::string& dir) { return std::make_unique<CoolerUsbDevice>(dir); });

} // namespace
