// GIF transfer: the image file sent to the mouse in chunks by a worker
// thread, with its progress.

#include "UsbHid.h"

#include "PwCodec.h"
#include "PwLog.h"
#include "PwStatus.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a GIF file into memory and sends it to the mouse in chunks of 25 bytes. setgifinfo
// announces the image; Transfergif then checks its arguments, reads the file, fixes the target and
// starts a thread running GifWorker. m_gifTotal, m_gifSent and m_gifRatio carry the progress from
// the worker to GetGifProgress. m_gifMutex guards the list of workers and also serves m_gifCv, on
// which a worker pauses between chunks.
constexpr int kGifOpenFailed = -1;
constexpr int kGifTooLarge = -2;
// The chunk offset field has 4 bytes; a mouse image is far smaller.
constexpr size_t kMaxGifBytes = 16u << 20;

// Reads a whole regular file of at most kMaxGifBytes. Folders, devices and
// pipes do not open (an endless source would never be read to its end).
int ReadGifFile(const char* path, std::vector<uint8_t>& out)
{
    // O_NONBLOCK keeps a pipe without a writer from blocking the open before fstat can turn it
    // down. fstat checks the opened file itself, so the path cannot come to mean another file in
    // between.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return kGifOpenFailed;
    }
    struct stat st { };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kGifOpenFailed;
    }
    int result = 0;
    uint8_t buf[16384];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result = kGifOpenFailed;
            break;
        }
        if (n == 0) {
            break;
        }
        // Counted while reading, so a file that grows meanwhile is caught too; exactly 16777216
        // bytes still pass.
        if (out.size() + static_cast<size_t>(n) > kMaxGifBytes) {
            result = kGifTooLarge;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    close(fd);
    if (result != 0) {
        out.clear();
    }
    return result;
}

} // namespace

int UsbHid::setgifinfo(int dev, int width, int height, int size, int crc)
{
    const char* f = "UsbHid::setgifinfo";
    PWLOG(f, "Params:dev_id:{:#10x},gifwidth:{:#06x},gifheight:{:#06x},gifsize:{:#10x},crc:{:#10x}", dev, width, height,
        size, crc);
    m_gifTotal = 0;
    m_gifSent = 0;
    m_gifRatio = 0;
    return Command(f, dev, pwcodec::encode::SetGifInfo(width, height, size, crc), false);
}

int UsbHid::Transfergif(int dev, const char* path, int delay)
{
    const char* f = "UsbHid::Transfergif_thread";
    m_gifTotal = 0;
    m_gifSent = 0;
    m_gifRatio = 0;
    PWLOG(f, "Params:dev_id:{:#10x},gifpath:{:s},delay:{:#04x}", dev, path ? path : "", delay);
    // The cast folds both bounds into one test: -1 becomes 4294967295 and is refused, while 0 to
    // 255 pass.
    if (static_cast<uint32_t>(delay) > 255 || path == nullptr) {
        return pwstatus::kRefused;
    }
    std::vector<uint8_t> bytes;
    const int read = ReadGifFile(path, bytes);
    if (read == kGifOpenFailed) {
        std::fprintf(stderr, "Pointerwire: error: failed to open the GIF file %s\n", path);
        PWLOG(f, "Failed to open the GIF file.");
        return pwstatus::kFailed;
    }
    if (read == kGifTooLarge) {
        PWLOG(f, "The GIF file is larger than {:d} bytes.", kMaxGifBytes);
        return pwstatus::kRefused;
    }
    if (bytes.empty()) {
        std::fprintf(stderr, "Pointerwire: error: failed to read the GIF file %s\n", path);
        PWLOG(f, "Failed to read the GIF file.");
        return pwstatus::kFailed;
    }
    // The chunks go to the device current now (normally the one the
    // preceding setgifinfo selected), whatever other threads select later.
    Target target = CurrentTarget();
    // Ended workers are moved here under the lock and joined after it, so m_gifMutex is not held
    // during a join.
    std::vector<std::thread> finished;
    {
        std::lock_guard<std::mutex> lock(m_gifMutex);
        if (m_stop) {
            return pwstatus::kFailed;
        }
        // reap the workers of earlier transfers that have ended
        for (auto it = m_gifWorkers.begin(); it != m_gifWorkers.end();) {
            if (it->done->load()) {
                finished.push_back(std::move(it->thread));
                it = m_gifWorkers.erase(it);
            } else {
                ++it;
            }
        }
        // A thread that has ended stays joinable, so the thread object cannot tell that it is
        // done. The worker sets this shared flag as its last step.
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_gifWorkers.push_back(
            { std::thread([this, t = std::move(target), b = std::move(bytes), delay, done]() mutable {
                 GifWorker(std::move(t), std::move(b), delay);
                 done->store(true);
             }),
                done });
    }
    for (auto& t : finished) {
        t.join();
    }
    return pwstatus::kOk;
}

void UsbHid::GifWorker(Target target, std::vector<uint8_t> bytes, int delay)
{
    const char* f = "UsbHid::workerThread";
    PWLOG(f, "send gif thread is running.delay:{:d}", delay);
    const auto start = std::chrono::steady_clock::now();
    const double total = static_cast<double>(bytes.size());
    m_gifTotal = total;
    m_gifSent = 0;
    // A file of 60 bytes goes out at offsets 0, 25 and 50; the last chunk holds 10 bytes and 15
    // zeros. The sent count runs 25, 50, 60, capped at the total so that the ratio ends at 1.
    for (size_t off = 0; off < bytes.size() && !m_stop; off += 25) {
        uint8_t chunk[25] = {};
        std::memcpy(chunk, bytes.data() + off, std::min<size_t>(25, bytes.size() - off));
        const int rc = SendMsg(target, pwcodec::encode::GifChunk(static_cast<uint32_t>(off), chunk));
        if (rc != 0) {
            std::fprintf(stderr, "Pointerwire: error: sending a GIF to the mouse failed at offset %zu (%d)\n", off, rc);
            PWLOG(f, "Send gif failed at offset {:d}, result {:d}; transfer stopped", off, rc);
            return;
        }
        m_gifSent = std::min(total, m_gifSent.load() + 25.0);
        m_gifRatio = m_gifSent.load() / total;
        std::unique_lock<std::mutex> lock(m_gifMutex);
        // Waiting on the condition, not sleeping, lets a stop cut the pause short; a delay of 0
        // goes straight on.
        m_gifCv.wait_for(lock, std::chrono::milliseconds(delay), [this] { return m_stop.load(); });
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    PWLOG(f, "Send gif complete. Run time:{}ms", ms);
}

int UsbHid::GetGifProgress(double* out)
{
    if (out == nullptr) {
        return pwstatus::kRefused;
    }
    // These are three separate reads, so a running worker can update the counters between them.
    out[0] = m_gifRatio;
    out[1] = m_gifSent;
    out[2] = m_gifTotal;
    return pwstatus::kOk;
}
