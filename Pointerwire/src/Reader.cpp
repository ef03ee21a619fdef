// The reader thread: input reports of every opened device, decoded and
// handed to the JSON callback outside the table lock.

#include "UsbHid.h"

#include "HidInternal.h"
#include "PwCodec.h"
#include "PwLog.h"
#include "UsbHidInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>

// Keeps one background thread that polls the opened devices and passes their decoded input reports
// to the JSON callback. A pass of the loop copies the live devices out of the table under its
// lock, polls them without it, then takes the lock again per device to read and decode. Replies
// gather in a local list and go out once the lock is released. An eventfd polled beside the
// devices interrupts the wait when the table or the stop flag changes.
void UsbHid::EnsureReader()
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_reader.joinable() || m_stop) {
        return;
    }
    // Non-blocking, so emptying the counter cannot hang the reader, and closed on exec. If
    // creation fails, no thread starts and a later call tries again.
    m_readerWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_readerWake < 0) {
        return;
    }
    m_reader = std::thread([this] { ReaderLoop(); });
}

// Needed after a table change or a stop request: the poll set is a snapshot and may be waited on
// without a timeout.
void UsbHid::WakeReader()
{
    pwthreads::Wake(m_readerWake);
}

void UsbHid::ReaderLoop()
{
    struct Watched {
        int32_t id;
        // Shared ownership keeps the device object alive while it is polled without the table
        // lock.
        std::shared_ptr<hid_device> handle;
    };
    std::vector<uint8_t> buf;
    std::vector<std::string> replies;
    while (!m_stop) {
        std::vector<Watched> watched;
        std::vector<pollfd> fds;
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(m_tableMutex);
            for (const auto& kv : m_table) {
                if (!kv.second.dead && pwhid::DeviceFd(kv.second.handle.get()) >= 0) {
                    watched.push_back({ kv.first, kv.second.handle });
                    fds.push_back({ pwhid::DeviceFd(kv.second.handle.get()), POLLIN, 0 });
                    // Input already pulled into memory does not make the descriptor readable, so
                    // poll must not sleep on it.
                    if (pwhid::HasBufferedInput(kv.second.handle.get())) {
                        timeout = 0;
                    }
                }
            }
        }
        // Added last, so that fds[i] keeps matching watched[i].
        fds.push_back({ m_readerWake, POLLIN, 0 });
        const int r = poll(fds.data(), fds.size(), timeout);
        if (r < 0 && errno != EINTR) {
            break;
        }
        if (fds.back().revents & POLLIN) {
            pwthreads::Drain(m_readerWake);
        }
        if (m_stop) {
            break;
        }
        for (size_t i = 0; i < watched.size(); ++i) {
            if (fds[i].revents == 0 && !pwhid::HasBufferedInput(watched[i].handle.get())) {
                continue;
            }
            std::lock_guard<std::mutex> lock(m_tableMutex);
            auto it = m_table.find(watched[i].id);
            if (it == m_table.end() || it->second.handle != watched[i].handle) {
                continue; // replaced or removed meanwhile
            }
            DeviceEntry& e = it->second;
            ReadWaitingReports(e, buf, replies);
        }
        // callbacks run outside the table lock
        for (const auto& json : replies) {
            DeliverJson(json);
        }
        replies.clear();
    }
}

// Reads what the device has waiting (at most 64 reports, so one busy device
// cannot starve the others) and queues the decoded replies. Runs under the
// table lock.
void UsbHid::ReadWaitingReports(DeviceEntry& e, std::vector<uint8_t>& buf, std::vector<std::string>& replies)
{
    const size_t readLen = std::min<size_t>(e.inputLength ? e.inputLength : 64, 4096);
    // One spare byte leaves room for the report id inserted below.
    buf.assign(readLen + 1, 0);
    for (int k = 0; k < 64; ++k) { // drain what is waiting, fairly
        int n = hid_read_timeout(e.handle.get(), buf.data(), readLen, 0);
        // The next pass leaves a dead entry out of the poll set, where its descriptor could
        // otherwise end each wait at once.
        if (n < 0) {
            e.dead = true; // gone: left for pruning or replacement
            break;
        }
        if (n == 0) {
            break;
        }
        // Unnumbered reports arrive without an id byte; a 0 is put in front so the payload starts
        // at buf[1] either way. 8 bytes read become a count of 9.
        if (e.inReportId == 0) {
            std::memmove(buf.data() + 1, buf.data(), static_cast<size_t>(n));
            buf[0] = 0;
            ++n;
        } else if (buf[0] != (e.inReportId & 0xFF)) {
            continue; // a sibling collection's report
        }
        const size_t count = static_cast<size_t>(n);
        if (count > 1 && buf[1] == 0xFF) {
            continue;
        }
        if (count > 6 && buf[1] == 0x07 && buf[2] == 0x03 && buf[5] == 0xF9 && buf[6] == 0x01) {
            continue;
        }
        PWLOG("UsbHid::Run", "outinputRep[{:d}]:{:n}", readLen,
            spdlog::to_hex(buf.begin(), buf.begin() + static_cast<long>(count)));
        if (m_jsonCb.IsSet()) {
            std::string json = pwcodec::DecodeReport(e.deviceId, buf.data(), count);
            PWLOG("UsbHid::Run", "{}", json);
            replies.push_back(std::move(json));
        }
    }
}
