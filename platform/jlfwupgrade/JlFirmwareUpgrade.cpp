/*
 * Hands a firmware image to a device through files in the device's folder. JL_loadUfwData checks
 * an image and keeps a copy in the shared state, which the CRC, pid/vid and upgrade calls then
 * use, so it has to come before them. An upgrade copies the image out, clears old answers, puts
 * the file in place and waits for the device to remove it and write RESULT, passing on PROGRESS
 * meanwhile. The drive-letter and path exports differ only in how they find the folder and end in
 * the same functions. One mutex guards the shared state and is not held during the transfer.
 */
#include "JlFirmwareUpgrade.h"

#include "UfwImage.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#define JL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The one state all exports share; mutex guards every other field. image and info belong together
// and count only while loaded is true. waitTimeMs and passOver are independent of the image and
// survive a new load.
struct LibraryState {
    std::mutex mutex;
    bool loaded = false;
    std::string image;
    UfwImageInfo info;
    // Two minutes unless JL_setPcModeWaitTime changes it.
    int waitTimeMs = 120000;
    std::vector<std::string> passOver;
};

// Never deleted, so a call arriving while the process exits still finds a live mutex and state.
LibraryState& lib()
{
    static auto* s = new LibraryState();
    return *s;
}

// Copies as much as fits and always terminates it. Cutting is not a failure: "1234" into a buffer
// of 3 gives "12" and true. False means there is no buffer to write to.
bool copyText(const std::string& text, char* out, int size)
{
    if (out == nullptr || size <= 0) {
        return false;
    }
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return true;
}

// Maps a capital letter to a folder: with the variable set to /tmp/sim, 'E' gives
// /tmp/sim/drives/E. An empty result means another character or an unset variable, and each caller
// turns it into its own error code.
std::string driveFolder(char drive)
{
    if (drive < 'A' || drive > 'Z') {
        return std::string();
    }
    const char* root = std::getenv("KESTROVANE_DEVSIM");
    if (root == nullptr || *root == '\0') {
        return std::string();
    }
    return std::string(root) + "/drives/" + drive;
}

// Reads a small file whole; false when it is missing or too large.
bool readSmallFile(const std::string& path, std::string& out, size_t limit = 4096)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    out.clear();
    char buf[512];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(n));
        // Checked after each piece, so a file of exactly limit bytes passes. On failure out may
        // hold part of the text and must not be used.
        if (out.size() > limit) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

// Reads the number at the start of the file and ignores what follows, such as a line end. On
// failure value is left as it was. An empty file fails too, so a RESULT that has been created but
// not yet filled counts as no answer.
bool readNumberFile(const std::string& path, int& value)
{
    std::string text;
    if (!readSmallFile(path, text, 64)) {
        return false;
    }
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so an old value
    // would spoil the test below.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno != 0 || v < -1000000 || v > 1000000) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

// A folder counts as a device only if it has a DEVICE.INF that parses; both the queries and the
// upgrade rest on this test.
bool queryFolder(const std::string& folder, std::string& pid, std::string& vid)
{
    std::string text;
    if (folder.empty() || !readSmallFile(folder + "/DEVICE.INF", text)) {
        return false;
    }
    return ParseDeviceInf(text, pid, vid);
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool writeImage(const std::string& folder, const std::string& image)
{
    // Written under another name in the same folder, because a rename within one file system
    // replaces the target in a single step.
    const std::string part = folder + "/.FIRMWARE.UFW.part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < image.size()) {
        // write may take fewer bytes than offered, so done moves on by what was taken and the loop
        // offers the rest.
        const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The call stands before && ok so that it runs even after a failed write; the other way round,
    // the descriptor would stay open. The data is flushed before the rename makes it visible under
    // its final name.
    ok = (::fsync(fd) == 0) && ok;
    ok = (::close(fd) == 0) && ok;
    // The device sees the image only whole.
    if (!ok || ::rename(part.c_str(), (folder + "/FIRMWARE.UFW").c_str()) != 0) {
        ::unlink(part.c_str());
        return false;
    }
    return true;
}

// Watches the folder for the device's answers; -1 when it cannot be watched.
int watchFolder(const std::string& folder)
{
    // Non-blocking, because waitForResult empties the queue by reading until nothing is left; a
    // blocking read would hang there past the deadline.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0
        || ::inotify_add_watch(
               watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF)
            < 0) {
        if (watch >= 0) {
            ::close(watch);
        }
        return -1;
    }
    return watch;
}

// Waits for the device to take the image and answer, reporting its progress;
// the device's result, or JL_ERR_LOST / JL_ERR_TIMEOUT.
int waitForResult(const std::string& folder, int watch, int waitMs, JL_ProgressCallback progress)
{
    // One deadline for the whole exchange, which progress does not extend. The steady clock keeps
    // changes of the system time out of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Starts at -1 so that a first progress of 0 is reported.
    int lastProgress = -1;
    int code = JL_ERR_TIMEOUT;
    for (;;) {
        // Results count only once the device has taken this image.
        if (!exists(folder + "/FIRMWARE.UFW")) {
            // Calls back only when the number has changed, as the file is read again on each
            // wake-up. The callback runs on the thread that started the upgrade with the library
            // mutex free, so it may call other exports.
            auto reportProgress = [&] {
                int value = 0;
                if (readNumberFile(folder + "/PROGRESS", value) && value != lastProgress) {
                    lastProgress = value;
                    if (progress != nullptr) {
                        progress(value);
                    }
                }
            };
            reportProgress();
            int value = 0;
            // Looked at before DEVICE.INF, so a device that answers and then disappears still has
            // its result returned.
            if (readNumberFile(folder + "/RESULT", value)) {
                // The device's last progress comes before its result.
                reportProgress();
                code = value;
                break;
            }
            // The image is gone, there is no result and the device no longer describes itself, so
            // no answer is awaited. This also covers the whole folder vanishing.
            if (!exists(folder + "/DEVICE.INF")) {
                code = JL_ERR_LOST;
                break;
            }
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        // Tested after the files were looked at, so an answer already there when the time runs out
        // is still taken.
        if (left <= 0) {
            code = JL_ERR_TIMEOUT;
            break;
        }
        pollfd pfd { watch, POLLIN, 0 };
        // Sleeps for a second at most, so the files are checked again even if no event arrives.
        // With 120000 ms left it waits 1000, with 250 left it waits 250.
        const int r = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (r > 0) {
            char events[4096];
            // The events serve only as a wake-up and their content is not used. Left unread, they
            // would make each following poll return at once and the loop spin.
            while (::read(watch, events, sizeof events) > 0) { }
        }
    }
    return code;
}

int upgradeFolder(const std::string& folder, JL_ProgressCallback progress)
{
    std::string image;
    int waitMs = 0;
    {
        LibraryState& s = lib();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.loaded) {
            return JL_ERR_NO_IMAGE;
        }
        // A copy is taken so that the mutex is free during the long wait, and a load or a new wait
        // time set meanwhile does not affect this upgrade.
        image = s.image;
        waitMs = s.waitTimeMs;
    }
    std::string pid;
    std::string vid;
    // Checked before anything is deleted or written, so a folder that is no device is left
    // untouched.
    if (!queryFolder(folder, pid, vid)) {
        return JL_ERR_NO_DEVICE;
    }
    // Watched before the image goes in, so no answer of the device is missed.
    const int watch = watchFolder(folder);
    if (watch < 0) {
        return JL_ERR_NO_DEVICE;
    }
    // The answer to an earlier image must not be taken for this one's.
    ::unlink((folder + "/RESULT").c_str());
    ::unlink((folder + "/PROGRESS").c_str());
    if (!writeImage(folder, image)) {
        ::close(watch);
        return JL_ERR_WRITE;
    }
    const int code = waitForResult(folder, watch, waitMs, progress);
    ::close(watch);
    // Only a timeout can leave the image behind; the other outcomes come after the device has
    // removed it. Left in place, it could still be taken after the caller was told of the failure.
    if (code == JL_ERR_TIMEOUT) {
        // An image not taken in time is withdrawn.
        ::unlink((folder + "/FIRMWARE.UFW").c_str());
    }
    return code;
}

int queryPidVid(const std::string& folder, char* pid, int pidSize, char* vid, int vidSize)
{
    if (pid == nullptr || vid == nullptr || pidSize <= 0 || vidSize <= 0) {
        return JL_ERR_ARGUMENT;
    }
    std::string p;
    std::string v;
    if (!queryFolder(folder, p, v)) {
        return JL_ERR_NO_DEVICE;
    }
    {
        LibraryState& s = lib();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The last part of the path is compared as a whole: /tmp/sim/drives/E is passed over by
        // the name "E". The list hides a device from this query only; upgradeFolder and queryDesc
        // do not consult it.
        const std::string name = folder.substr(folder.find_last_of('/') + 1);
        if (std::find(s.passOver.begin(), s.passOver.end(), name) != s.passOver.end()) {
            return JL_ERR_NO_DEVICE;
        }
    }
    copyText(p, pid, pidSize);
    copyText(v, vid, vidSize);
    return 0;
}

// Gives pid and vid joined by a blank, cut to the buffer if need be.
int queryDesc(const std::string& folder, char* desc, int size)
{
    std::string p;
    std::string v;
    if (desc == nullptr || size <= 0) {
        return JL_ERR_ARGUMENT;
    }
    if (!queryFolder(folder, p, v)) {
        return JL_ERR_NO_DEVICE;
    }
    copyText(p + " " + v, desc, size);
    return 0;
}

} // namespace

JL_EXPORT int JL_loadUfwData(const unsigned char* data, int size)
{
    LibraryState& s = lib();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The old image is dropped before the new one is checked, so after a failed load there is no
    // image at all instead of the previous one.
    s.loaded = false;
    s.image.clear();
    UfwImageInfo info;
    if (data == nullptr || size <= 0 || !ParseUfwImage(data, static_cast<size_t>(size), info)) {
        return 1;
    }
    // The bytes are copied, so the caller may free its buffer after the call. loaded is set last,
    // once image and info match.
    s.image.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    s.info = info;
    s.loaded = true;
    return 0;
}

// crc16 is the header value kept from parsing; crc32 is computed afresh over the whole image on
// each call. Without an image, or with a null output, the result is 1 and neither output is
// written.
JL_EXPORT int JL_getUfwCrc(unsigned short* crc16, unsigned int* crc32)
{
    LibraryState& s = lib();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.loaded || crc16 == nullptr || crc32 == nullptr) {
        return 1;
    }
    *crc16 = s.info.headerCrc;
    *crc32 = UfwCrc32(reinterpret_cast<const uint8_t*>(s.image.data()), s.image.size());
    return 0;
}

JL_EXPORT int JL_getUfwDataCrc(unsigned short* crc16)
{
    LibraryState& s = lib();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.loaded || crc16 == nullptr) {
        return 1;
    }
    *crc16 = s.info.payloadCrc;
    return 0;
}

JL_EXPORT int JL_getUfwPidVid(char* pid, int pidSize, char* vid, int vidSize)
{
    LibraryState& s = lib();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The buffers are filled in turn, so pid may already be written when an unusable vid buffer
    // makes the call fail. Text cut to fit still counts as success.
    if (!s.loaded || !copyText(s.info.pid, pid, pidSize) || !copyText(s.info.vid, vid, vidSize)) {
        return 1;
    }
    return 0;
}

// Blocks until the device answers, is lost or the wait time runs out; progress may be null.
JL_EXPORT int JL_upgradeDevice(char drive, int reserved, int restart, JL_ProgressCallback progress)
{
    (void)reserved;
    (void)restart; // the device always restarts into what it burnt
    const std::string folder = driveFolder(drive);
    return folder.empty() ? JL_ERR_ARGUMENT : upgradeFolder(folder, progress);
}

JL_EXPORT int JL_queryDevicePidVid(char drive, char* pid, int pidSize, char* vid, int vidSize)
{
    const std::string folder = driveFolder(drive);
    // A letter without a folder means no device here, whereas JL_upgradeDevice reports it as a bad
    // argument.
    return folder.empty() ? JL_ERR_NO_DEVICE : queryPidVid(folder, pid, pidSize, vid, vidSize);
}

JL_EXPORT int JL_upgradeDeviceByPath(const char* path, int reserved, int restart, JL_ProgressCallback progress)
{
    (void)reserved;
    (void)restart;
    return (path == nullptr || *path == '\0') ? JL_ERR_ARGUMENT : upgradeFolder(path, progress);
}

JL_EXPORT int JL_queryDevicePidVidByPath(const char* path, char* pid, int pidSize, char* vid, int vidSize)
{
    return (path == nullptr || *path == '\0') ? JL_ERR_ARGUMENT : queryPidVid(path, pid, pidSize, vid, vidSize);
}

JL_EXPORT int JL_clearPcModeName(void)
{
    LibraryState& s = lib();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.passOver.clear();
    return 0;
}

// Names add up until JL_clearPcModeName empties the list. Adding one twice changes nothing in the
// lookup.
JL_EXPORT int JL_addPcModeName(const char* name)
{
    if (name == nullptr || *name == '\0') {
        return JL_ERR_ARGUMENT;
    }
    LibraryState& s = lib();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.passOver.emplace_back(name);
    return 0;
}

JL_EXPORT int JL_setPcModeWaitTime(int milliseconds)
{
    if (milliseconds <= 0) {
        return JL_ERR_ARGUMENT;
    }
    LibraryState& s = lib();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Applies from the next upgrade on, since a running one works with the value it copied at its
    // start.
    s.waitTimeMs = milliseconds;
    return 0;
}

JL_EXPORT int JL_queryDeviceDesc(char drive, char* desc, int size)
{
    const std::string folder = driveFolder(drive);
    return folder.empty() ? JL_ERR_NO_DEVICE : queryDesc(folder, desc, size);
}

JL_EXPORT int JL_queryDeviceDescByPath(const char* path, char* desc, int size)
{
    // A null or empty path is refused here, before it is turned into the std::string that
    // queryDesc takes, which must not be built from null.
    return (path == nullptr || *path == '\0') ? JL_ERR_ARGUMENT : queryDesc(path, desc, size);
}
