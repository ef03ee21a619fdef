/*
 * Talks to simulated devices over Unix stream sockets and builds or checks the packets sent
 * through them. Both link classes keep a socket and a receive buffer, m_rx: ReadSome appends
 * whatever arrives and the read loops cut frames from it, so a frame may come in pieces or several
 * in one read. Open has to succeed before Send or Next can give anything. Socket trouble shows
 * only as false or an empty result, so a time-out and a closed connection look the same to the
 * caller.
 */
#include "DevsimWire.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

int ConnectUnix(const std::string& path)
{
    sockaddr_un addr {};
    // The terminating zero must fit too, so a path of exactly sizeof sun_path bytes is refused and
    // the copy of size() + 1 stays inside.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const Bytes& b)
{
    size_t done = 0;
    while (done < b.size()) {
        // send may take only part of the data, hence the running offset. MSG_NOSIGNAL makes a
        // closed peer an error return instead of a SIGPIPE that would end the test.
        const ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads what is there into rx, waiting up to timeoutMs for something.
bool ReadSome(int fd, Bytes& rx, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    if (poll(&p, 1, timeoutMs) <= 0) {
        return false;
    }
    uint8_t buf[8192];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    // Zero means the peer has closed the connection; waiting longer would bring nothing.
    if (n <= 0) {
        return false;
    }
    rx.insert(rx.end(), buf, buf + n);
    return true;
}

using Clock = std::chrono::steady_clock;

int Remaining(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline gives 0, since poll takes a negative time-out as waiting without limit.
    return static_cast<int>(std::max<long long>(0, left));
}

} // namespace

Bytes Hex(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    Bytes out;
    // Works on pairs after the blanks are gone, so a single digit left at the end is dropped:
    // "A1D" gives only A1. Text that does not start with a hex digit makes stoul throw.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string ToHex(const Bytes& b)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i) {
            s += ' ';
        }
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        // The condition is tested before the clock, so even a time-out of 0 tests it once.
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string FindHidSocket(const std::string& dir, uint16_t vid, uint16_t pid, int interfaceNumber)
{
    char prefix[32];
    // Ids are padded to four upper-case digits, as the name comparison is exact: vendor 0x1A2
    // becomes 01A2.
    std::snprintf(prefix, sizeof prefix, "0003:%04X:%04X.", vid, pid);
    DIR* d = opendir(dir.c_str());
    if (!d) {
        return {};
    }
    std::string found;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const std::string suffix = ".uevent";
        if (name.rfind(prefix, 0) != 0 || name.size() <= suffix.size()
            || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const std::string base = dir + "/" + name.substr(0, name.size() - suffix.size());
        std::ifstream f(dir + "/" + name);
        std::string line;
        while (std::getline(f, line)) {
            // The whole line must match, so interface 1 is not taken for 10, and the socket must
            // exist beside the uevent file. With several matches the last one listed wins.
            if (line == "HID_INTERFACE=" + std::to_string(interfaceNumber)
                && access((base + pwsim::kSocketSuffix).c_str(), F_OK) == 0) {
                found = base + pwsim::kSocketSuffix;
            }
        }
    }
    closedir(d);
    return found;
}

HidLink::~HidLink()
{
    Close();
}

bool HidLink::Open(const std::string& socketPath)
{
    Close();
    m_fd = ConnectUnix(socketPath);
    return m_fd >= 0;
}

void HidLink::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    // Leftover bytes must go with the connection, or the next one would start parsing in the
    // middle of an old frame.
    m_rx.clear();
}

bool HidLink::Send(Bytes report)
{
    // Sets the size to exactly 64, so a longer report is cut as well. The header then carries the
    // length low byte first: 40 00.
    report.resize(64, 0);
    Bytes frame { pwsim::kFrameOutput, static_cast<uint8_t>(report.size()), static_cast<uint8_t>(report.size() >> 8) };
    frame.insert(frame.end(), report.begin(), report.end());
    return m_fd >= 0 && WriteAll(m_fd, frame);
}

Bytes HidLink::Next(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_rx.size() >= 3) {
            // Bytes 40 00 mean 64, so the frame is complete once m_rx holds 67 bytes.
            const size_t len = m_rx[1] | (size_t(m_rx[2]) << 8);
            if (m_rx.size() >= 3 + len) {
                const uint8_t kind = m_rx[0];
                Bytes payload(m_rx.begin() + 3, m_rx.begin() + 3 + static_cast<long>(len));
                m_rx.erase(m_rx.begin(), m_rx.begin() + 3 + static_cast<long>(len));
                if (kind == pwsim::kFrameInput) {
                    return payload;
                }
                // Frames of another kind are already erased here; the buffer is looked at again
                // before the socket, as the wanted frame may be in it.
                continue;
            }
        }
        // The deadline is fixed on entry, so partial reads and skipped frames do not lengthen the
        // wait.
        if (m_fd < 0 || !ReadSome(m_fd, m_rx, Remaining(deadline))) {
            return {};
        }
    }
}

Bytes HidLink::Ask(const Bytes& report, int timeoutMs)
{
    // Nothing matches answer to question: an input report still queued from earlier is returned
    // first.
    return Send(report) ? Next(timeoutMs) : Bytes();
}

CoolerLink::~CoolerLink()
{
    Close();
}

bool CoolerLink::Open(const std::string& dir)
{
    Close();
    m_fd = ConnectUnix(dir + "/" + SimUsbWire::SocketName(0xE2B7, 0x7001));
    SimUsbWire::Frame f;
    // The descriptor has to be the very first frame; anything else fails the open.
    if (m_fd < 0 || !readFrame(f, 2000) || f.type != SimUsbWire::Descriptor) {
        return false;
    }
    const uint8_t iface = 0;
    if (!WriteAll(m_fd, SimUsbWire::Encode(SimUsbWire::Claim, 0, &iface, 1))) {
        return false;
    }
    while (readFrame(f, 2000)) {
        // Other frames that come before the claim's result are dropped. Success is a payload of
        // one zero byte.
        if (f.type == SimUsbWire::ClaimResult) {
            return f.payload.size() == 1 && f.payload[0] == 0;
        }
    }
    return false;
}

void CoolerLink::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_rx.clear();
}

bool CoolerLink::readFrame(SimUsbWire::Frame& f, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Above zero f holds a frame, zero asks for more bytes, and below zero ends the read
        // without waiting.
        const int r = SimUsbWire::Decode(m_rx, f);
        if (r > 0) {
            return true;
        }
        if (r < 0 || m_fd < 0 || !ReadSome(m_fd, m_rx, Remaining(deadline))) {
            return false;
        }
    }
}

bool CoolerLink::Send(const Bytes& packet)
{
    Bytes out = packet;
    out.resize(64, 0);
    return m_fd >= 0 && WriteAll(m_fd, SimUsbWire::Encode(SimUsbWire::Out, 0x01, out.data(), out.size()));
}

Bytes CoolerLink::Next(int timeoutMs, bool heartbeats)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    SimUsbWire::Frame f;
    while (readFrame(f, Remaining(deadline))) {
        if (f.type != SimUsbWire::In || f.payload.size() < 2) {
            continue;
        }
        // The packet's second byte is its length, which strips the padding: 5 in a 64-byte
        // transfer returns 5 bytes. The minimum keeps a too large length inside the payload.
        const size_t length = std::min<size_t>(f.payload[1], f.payload.size());
        Bytes packet(f.payload.begin(), f.payload.begin() + static_cast<long>(length));
        if (!heartbeats && packet.size() >= 3 && packet[0] == 0xA5 && packet[2] == 0x06) {
            continue;
        }
        return packet;
    }
    return {};
}

Bytes CoolerLink::Ask(const Bytes& packet, int timeoutMs)
{
    return Send(packet) ? Next(timeoutMs) : Bytes();
}

uint8_t Sum8(const Bytes& b, size_t n)
{
    unsigned s = 0;
    for (size_t i = 0; i < n && i < b.size(); ++i) {
        s += b[i];
    }
    return static_cast<uint8_t>(s);
}

Bytes Short(uint8_t cmd, const Bytes& payload)
{
    // The 4 counts the start byte, the length itself, the command and the sum. Command 10 with
    // payload 01 gives A5 05 10 01 BB. The length is one byte, so a payload above 251 bytes would
    // wrap it.
    Bytes p { 0xA5, static_cast<uint8_t>(payload.size() + 4), cmd };
    p.insert(p.end(), payload.begin(), payload.end());
    p.push_back(Sum8(p, p.size()));
    return p;
}

std::vector<Bytes> LongFrames(uint8_t cmd, const Bytes& data)
{
    std::vector<Bytes> frames;
    // Rounds up: 100 bytes make 2 frames, of 58 and 42 bytes; empty data makes none.
    const size_t n = (data.size() + 57) / 58;
    for (size_t i = 0; i < n; ++i) {
        const size_t chunk = std::min<size_t>(58, data.size() - 58 * i);
        // Counts down the frames left, this one included, with the top bit marking the first. Two
        // frames carry 8002 and 0001, sent low byte first as 02 80 and 01 00.
        const unsigned counter = static_cast<unsigned>(n - i) | (i == 0 ? 0x8000u : 0u);
        Bytes f { 0xA4, static_cast<uint8_t>(chunk + 6), static_cast<uint8_t>(counter & 0xFF),
            static_cast<uint8_t>(counter >> 8), cmd };
        f.insert(f.end(), data.begin() + static_cast<long>(58 * i), data.begin() + static_cast<long>(58 * i + chunk));
        f.push_back(Sum8(f, f.size()));
        frames.push_back(f);
    }
    return frames;
}

uint16_t Crc16Xmodem(const Bytes& data)
{
    uint16_t crc = 0;
    for (uint8_t byte : data) {
        // Each byte enters at the top and is shifted out bit by bit. A single 01 reaches 8000
        // after seven shifts, and the eighth gives 1021. Empty data gives 0.
        crc = static_cast<uint16_t>(crc ^ (byte << 8));
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}
