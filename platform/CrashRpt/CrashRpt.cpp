/*
 * Puts a C interface over the kgcrash writer, which does the signal handling and the report. The
 * wide and narrow entry points turn their arguments into UTF-8 strings and meet in shared helpers,
 * which hold one mutex around the writer and the last error text. A failing call stores its reason
 * there, to be fetched through the error getters. Installation has to come first, as the writer
 * refuses files and removal without it. Properties, screenshots and registry keys report success
 * and do nothing.
 */
#include "CrashRpt.h"

#include "CrashWriter.h"
#include "WideText.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
// Cleared only by a successful installation; other successful calls leave an older reason
// standing, so read it right after a failure.
std::string g_error;

// The caller must hold g_mutex; it is not recursive, so locking here as well would deadlock.
int fail(const std::string& text)
{
    g_error = text;
    return 1;
}

// The application name becomes one folder name: no separators, no dot names.
bool plainName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

int install(
    unsigned cb, size_t known, const std::string& appName, const std::string& saveDir, PFN_CRASH_CALLBACK callback)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // known is the offset of the save folder, the record's last field. A shorter record that ends
    // just before it is accepted and gets the default folder.
    if (cb < known) {
        return fail("installation record too small");
    }
    const std::string app = appName.empty() ? std::string("KestrovaneGearhold") : appName;
    if (!plainName(app)) {
        return fail("invalid application name");
    }
    std::string root = saveDir;
    if (root.empty()) {
        char buf[1024];
        if (!kgcrash::DefaultReportRoot(app.c_str(), buf, sizeof buf)) {
            return fail("no per-user report folder");
        }
        root = buf;
    }
    // Fails while an earlier installation is still active; crUninstall has to come first.
    if (!kgcrash::Install(root.c_str(), kgcrash::Mode::ReportFolder, callback)) {
        return fail(kgcrash::LastError());
    }
    g_error.clear();
    return 0;
}

int addFile(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!kgcrash::AddFile(file.c_str())) {
        return fail(kgcrash::LastError());
    }
    return 0;
}

// Returns the characters copied without the terminator, or -1 without a usable buffer. Longer text
// is cut: "too many files" with size 8 gives "too man" and 7.
int copyError(char* buffer, unsigned size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    const size_t n = std::min<size_t>(g_error.size(), size - 1);
    memcpy(buffer, g_error.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

} // namespace

int crInstallW(const CR_INSTALL_INFOW* info)
{
    if (info == nullptr) {
        std::lock_guard<std::mutex> lock(g_mutex);
        return fail("no installation record");
    }
    // Called without the lock, since install takes it itself. The save folder is read only if cb
    // covers the whole record.
    return install(info->cb, offsetof(CR_INSTALL_INFOW, pszErrorReportSaveDir),
        kgwidetext::WideToUtf8(info->pszAppName),
        info->cb >= sizeof(CR_INSTALL_INFOW) ? kgwidetext::WideToUtf8(info->pszErrorReportSaveDir) : std::string(),
        info->pfnCrashCallback);
}

int crInstallA(const CR_INSTALL_INFOA* info)
{
    if (info == nullptr) {
        std::lock_guard<std::mutex> lock(g_mutex);
        return fail("no installation record");
    }
    return install(info->cb, offsetof(CR_INSTALL_INFOA, pszErrorReportSaveDir),
        info->pszAppName ? info->pszAppName : "",
        info->cb >= sizeof(CR_INSTALL_INFOA) && info->pszErrorReportSaveDir ? info->pszErrorReportSaveDir : "",
        info->pfnCrashCallback);
}

// Also drops the attached files, so they must be added again after a new installation.
int crUninstall()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!kgcrash::Uninstall()) {
        return fail(kgcrash::LastError());
    }
    return 0;
}

int crGetLastErrorMsgA(char* buffer, unsigned size)
{
    return copyError(buffer, size);
}

// size counts wchar_t elements, not bytes. The text is copied under the lock and widened after its
// release.
int crGetLastErrorMsgW(wchar_t* buffer, unsigned size)
{
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    std::string text;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        text = g_error;
    }
    // The messages are ASCII.
    const size_t n = std::min<size_t>(text.size(), size - 1);
    for (size_t i = 0; i < n; ++i) {
        buffer[i] = static_cast<unsigned char>(text[i]);
    }
    buffer[n] = L'\0';
    return static_cast<int>(n);
}

// Only the path or pattern is used. It is not looked up until a crash, so a missing file is no
// error here.
int crAddFile2W(const wchar_t* file, const wchar_t*, const wchar_t*, unsigned)
{
    return addFile(kgwidetext::WideToUtf8(file));
}

int crAddFile2A(const char* file, const char*, const char*, unsigned)
{
    return addFile(file ? file : "");
}

int crAddPropertyW(const wchar_t*, const wchar_t*)
{
    return 0;
}

int crAddPropertyA(const char*, const char*)
{
    return 0;
}

int crAddScreenshot(unsigned)
{
    return 0;
}

int crAddScreenshot2(unsigned, int)
{
    return 0;
}

int crAddRegKeyW(const wchar_t*, const wchar_t*, unsigned)
{
    return 0;
}

int crAddRegKeyA(const char*, const char*, unsigned)
{
    return 0;
}
