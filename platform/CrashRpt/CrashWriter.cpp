#include "CrashWriter.h"
#include "UserDirs.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace kgcrash {
namespace {

constexpr int kMaxFiles = 32;
constexpr int kPath = 1024;
// The most copied of one attachment: its last bytes, nearest the crash.
constexpr off_t kAttachCapBytes = 8 * 1024 * 1024;
// The most copied of all attachments of one report together; an attachment
// that would pass it is skipped (named on one line of crash.txt).
constexpr off_t kReportCapBytes = 32 * 1024 * 1024;
// The files of one pattern taken into account, newest first.
constexpr int kMaxMatches = 256;
constexpr int kMaxName = 256;
// The whole report, the crash callback and the attachments all, is given
// this long; then the process ends all the same (SIGALRM), by the signal it
// crashed with.
constexpr unsigned kReportSeconds = 5;
static_assert(kReportCapBytes == 32 * 1024 * 1024 && kReportSeconds == 5, "the report's texts name both");
constexpr int kSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

struct State {
    bool installed = false;
    Mode mode = Mode::ReportFolder;
    char root[kPath] = {};
    int rootFd = -1; // root, held from the installation on
    char files[kMaxFiles][kPath] = {};
    int fileCount = 0;
    long utcOffset = 0; // seconds east of UTC at installation
    int (*callback)(void*) = nullptr;
    struct sigaction previous[kSignalCount];
    char error[256] = {};
};

State g_state;
char g_altStack[64 * 1024];

// The report being written (the handler's alone, no allocation).
struct Report {
    int text = -1; // crash.txt (or the single file) while it is written
    off_t copied = 0; // bytes of attachments copied so far
    int skipped = 0; // attachments skipped for the total cap
    volatile sig_atomic_t lineOpen = 0; // the skipped line is being written
};
Report g_report;
volatile sig_atomic_t g_crashSignal = 0;

// The files one pattern matched, newest first.
struct Match {
    char name[kMaxName];
    long long modifiedNs;
};
Match g_matches[kMaxMatches];

// Small append-only text buffer for the handler (no allocation).
struct Buf {
    char* p;
    unsigned cap;
    unsigned len = 0;
    bool ok = true;
    void add(const char* s)
    {
        while (s && *s) {
            addc(*s++);
        }
    }
    void addc(char c)
    {
        if (len + 1 < cap) {
            p[len++] = c;
            p[len] = '\0';
        } else {
            ok = false;
        }
    }
    void num(unsigned long v, int width = 0)
    {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0 && n < 24);
        while (n < width) {
            tmp[n++] = '0';
        }
        while (n > 0) {
            addc(tmp[--n]);
        }
    }
    void hex(unsigned long v)
    {
        static const char digits[] = "0123456789abcdef";
        char tmp[20];
        int n = 0;
        do {
            tmp[n++] = digits[v & 0xF];
            v >>= 4;
        } while (v != 0 && n < 20);
        add("0x");
        while (n > 0) {
            addc(tmp[--n]);
        }
    }
};

void setError(const char* text)
{
    strncpy(g_state.error, text, sizeof g_state.error - 1);
    g_state.error[sizeof g_state.error - 1] = '\0';
}

void writeText(int fd, const char* text)
{
    kguserdirs::WriteAll(fd, text, strlen(text));
}

// Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
void civil(long days, long& y, unsigned& m, unsigned& d)
{
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned long doe = static_cast<unsigned long>(days - era * 146097);
    const unsigned long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    const unsigned long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned long mp = (5 * doy + 2) / 153;
    d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    if (m <= 2) {
        ++y;
    }
}

// "yyyy_MM_dd_hh_mm_ss" of the local time (offset taken at installation).
void stamp(Buf& b)
{
    const long t = static_cast<long>(time(nullptr)) + g_state.utcOffset;
    long days = t / 86400;
    long secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    long y = 0;
    unsigned m = 0, d = 0;
    civil(days, y, m, d);
    b.num(static_cast<unsigned long>(y), 4);
    b.addc('_');
    b.num(m, 2);
    b.addc('_');
    b.num(d, 2);
    b.addc('_');
    b.num(static_cast<unsigned long>(secs / 3600), 2);
    b.addc('_');
    b.num(static_cast<unsigned long>((secs / 60) % 60), 2);
    b.addc('_');
    b.num(static_cast<unsigned long>(secs % 60), 2);
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

bool match(const char* pattern, const char* name)
{
    // '*' matches any run of characters; everything else matches itself.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

// Names an attachment skipped for the total cap on the one line that says so.
void noteSkipped(const char* name)
{
    if (g_report.text < 0) {
        ++g_report.skipped;
        return;
    }
    if (g_report.skipped == 0) {
        g_report.lineOpen = 1;
        writeText(g_report.text, "skipped, as the attachments of a report hold at most 32 MiB together: ");
    } else {
        writeText(g_report.text, ", ");
    }
    writeText(g_report.text, name);
    ++g_report.skipped;
}

// Ends the skipped line with its count.
void closeSkipped()
{
    if (g_report.text < 0 || g_report.skipped == 0) {
        return;
    }
    char text[64];
    Buf b { text, sizeof text };
    b.add(" (");
    b.num(static_cast<unsigned long>(g_report.skipped));
    b.add(g_report.skipped == 1 ? " file)\n" : " files)\n");
    kguserdirs::WriteAll(g_report.text, text, b.len);
    g_report.lineOpen = 0;
}

// Copies the file name of the folder fromDir (AT_FDCWD: name is a path) into
// the report folder toDir. Only a plain file of this user is read: opened
// without following a link and without waiting (a pipe planted in its place
// would block the handler for good), then checked by fstat. At most its last
// kAttachCapBytes are copied, and only while all copies together stay within
// kReportCapBytes; otherwise it is skipped and named.
void copyFile(int fromDir, const char* from, int toDir, const char* name)
{
    const int in = openat(fromDir, from, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (in < 0) {
        return;
    }
    struct stat st { };
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(in);
        return;
    }
    const off_t take = st.st_size < kAttachCapBytes ? st.st_size : kAttachCapBytes;
    if (take > kReportCapBytes - g_report.copied) {
        close(in);
        noteSkipped(name);
        return;
    }
    if (st.st_size > take) {
        lseek(in, st.st_size - take, SEEK_SET);
    }
    const int out = openat(toDir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out >= 0) {
        fchmod(out, 0600);
        char chunk[4096];
        off_t left = take; // what the file held when looked at: it may grow meanwhile
        ssize_t n;
        while (left > 0 && ((n = read(in, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))) {
            if (n > 0) {
                const size_t part = static_cast<size_t>(n < left ? n : left);
                kguserdirs::WriteAll(out, chunk, part);
                left -= static_cast<off_t>(part);
                g_report.copied += static_cast<off_t>(part);
            }
        }
        close(out);
    }
    close(in);
}

struct LinuxDirent64 {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Keeps the match in g_matches (count of them so far), newest first. With all
// places taken, the oldest of them all is skipped.
void keepMatch(int dirFd, const char* name, int& count)
{
    struct stat st { };
    if (strlen(name) >= kMaxName || fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    const long long modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (count == kMaxMatches) {
        if (modified <= g_matches[count - 1].modifiedNs) {
            noteSkipped(name);
            return;
        }
        noteSkipped(g_matches[--count].name);
    }
    int at = count++;
    for (; at > 0 && g_matches[at - 1].modifiedNs < modified; --at) {
        g_matches[at] = g_matches[at - 1];
    }
    strcpy(g_matches[at].name, name);
    g_matches[at].modifiedNs = modified;
}

void attach(const char* entry, int folder)
{
    const char* slash = strrchr(entry, '/');
    const char* namePattern = slash ? slash + 1 : entry;
    if (strchr(namePattern, '*') == nullptr) {
        copyFile(AT_FDCWD, entry, folder, namePattern);
        return;
    }
    char dir[kPath];
    Buf d { dir, sizeof dir };
    if (slash == nullptr) {
        d.add(".");
    } else {
        for (const char* p = entry; p < slash; ++p) {
            d.addc(*p);
        }
    }
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The newest first: the lines nearest the crash matter most when the
    // total cap leaves some out.
    int count = 0;
    alignas(8) char listing[8192];
    long n;
    while ((n = syscall(SYS_getdents64, fd, listing, sizeof listing)) > 0) {
        for (long off = 0; off < n;) {
            auto* ent = reinterpret_cast<LinuxDirent64*>(listing + off);
            off += ent->d_reclen;
            if (ent->d_name[0] == '.' || !match(namePattern, ent->d_name)) {
                continue;
            }
            keepMatch(fd, ent->d_name, count);
        }
    }
    for (int i = 0; i < count; ++i) {
        copyFile(fd, g_matches[i].name, folder, g_matches[i].name);
    }
    close(fd);
}

void writeSummary(int fd, int sig, siginfo_t* info)
{
    char text[512];
    Buf b { text, sizeof text };
    b.add("Crash report\nsignal: ");
    b.num(static_cast<unsigned long>(sig));
    b.add(" (");
    b.add(signalName(sig));
    b.add(")\naddress: ");
    b.hex(reinterpret_cast<unsigned long>(info ? info->si_addr : nullptr));
    b.add("\npid: ");
    b.num(static_cast<unsigned long>(getpid()));
    b.add("\ntid: ");
    b.num(static_cast<unsigned long>(syscall(SYS_gettid)));
    b.add("\ntime: ");
    stamp(b);
    b.add("\nbacktrace:\n");
    kguserdirs::WriteAll(fd, text, b.len);
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
}

// The report goes into the report folder held since the installation, by
// names relative to it: files 0600, the report's folder 0700.
void writeReport(int sig, siginfo_t* info)
{
    char name[kPath];
    Buf n { name, sizeof name };
    stamp(n);
    n.addc('.');
    n.num(static_cast<unsigned long>(getpid()));
    if (g_state.mode == Mode::SingleFile) {
        n.add(".dmp");
        if (!n.ok) {
            return;
        }
        const int fd
            = openat(g_state.rootFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            writeText(STDERR_FILENO, "crash file could not be created\n");
            return;
        }
        fchmod(fd, 0600);
        g_report.text = fd;
        writeSummary(fd, sig, info);
        g_report.text = -1;
        close(fd);
        return;
    }
    if (!n.ok || mkdirat(g_state.rootFd, name, 0700) != 0) {
        writeText(STDERR_FILENO, "crash report folder could not be created\n");
        return;
    }
    const int folder = openat(g_state.rootFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        writeText(STDERR_FILENO, "crash report folder could not be opened\n");
        return;
    }
    fchmod(folder, 0700);
    const int fd = openat(folder, "crash.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        fchmod(fd, 0600);
        g_report.text = fd;
        writeSummary(fd, sig, info);
        if (g_state.fileCount > 0) {
            writeText(fd, "attachments:\n");
            for (int i = 0; i < g_state.fileCount; ++i) {
                writeText(fd, g_state.files[i]);
                writeText(fd, "\n");
            }
        }
    }
    for (int i = 0; i < g_state.fileCount; ++i) {
        attach(g_state.files[i], folder);
    }
    closeSkipped();
    g_report.text = -1;
    if (fd >= 0) {
        close(fd);
    }
    close(folder);
}

// Ends the process with the signal it crashed with.
[[noreturn]] void endWith(int sig)
{
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// The report's time is up (SIGALRM): what was written stays, said to be cut
// short, and the process ends by its own signal all the same.
void deadline(int)
{
    const int text = g_report.text;
    if (text >= 0) {
        writeText(text,
            g_report.lineOpen != 0 ? "\nreport cut short: its 5 s were up\n" : "report cut short: its 5 s were up\n");
    }
    endWith(g_crashSignal != 0 ? static_cast<int>(g_crashSignal) : SIGABRT);
}

volatile sig_atomic_t g_inHandler = 0;

void handler(int sig, siginfo_t* info, void*)
{
    if (g_inHandler == 0) {
        g_inHandler = 1;
        g_crashSignal = sig;
        // Whatever the report meets (a crash callback that never returns
        // included), the process ends within kReportSeconds.
        struct sigaction alarmAction { };
        alarmAction.sa_handler = deadline;
        sigemptyset(&alarmAction.sa_mask);
        sigaction(SIGALRM, &alarmAction, nullptr);
        sigset_t alarmSet;
        sigemptyset(&alarmSet);
        sigaddset(&alarmSet, SIGALRM);
        sigprocmask(SIG_UNBLOCK, &alarmSet, nullptr);
        alarm(kReportSeconds);
        if (g_state.callback == nullptr || g_state.callback(nullptr) != 0) {
            writeReport(sig, info);
        }
    }
    endWith(sig);
}

} // namespace

bool DefaultReportRoot(const char* appName, char* out, unsigned size)
{
    Buf b { out, size };
    const bool ours = appName == nullptr || *appName == '\0' || std::strcmp(appName, "KestrovaneGearhold") == 0;
    // The suite's own state folder is made and checked as the logs' is.
    const std::string state = ours ? kguserdirs::StateFolder() : kguserdirs::UserStateFolder();
    if (state.empty()) {
        return false;
    }
    b.add(state.c_str());
    if (!ours) {
        b.addc('/');
        b.add(appName);
    }
    b.add("/CrashReports");
    return b.ok;
}

bool Install(const char* reportRoot, Mode mode, int (*crashCallback)(void*))
{
    if (g_state.installed) {
        setError("already installed");
        return false;
    }
    if (reportRoot == nullptr || reportRoot[0] != '/' || strlen(reportRoot) >= kPath - 64) {
        setError("invalid report folder");
        return false;
    }
    if (!kguserdirs::MakePrivateFolders(reportRoot)) {
        setError("report folder could not be created or is not private");
        return false;
    }
    const int rootFd = kguserdirs::OpenPrivateFolder(reportRoot);
    if (rootFd < 0) {
        setError("report folder could not be opened");
        return false;
    }
    if (g_state.rootFd >= 0) {
        close(g_state.rootFd);
    }
    g_state.rootFd = rootFd;
    strcpy(g_state.root, reportRoot);
    g_state.mode = mode;
    g_state.callback = crashCallback;
    const time_t now = time(nullptr);
    struct tm local { };
    localtime_r(&now, &local);
    g_state.utcOffset = local.tm_gmtoff;
    // The first backtrace loads the unwinder; do it now, not in the handler.
    void* frames[4];
    backtrace(frames, 4);

    stack_t ss {};
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa { };
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        sigaction(kSignals[i], &sa, &g_state.previous[i]);
    }
    g_state.installed = true;
    return true;
}

bool Uninstall()
{
    if (!g_state.installed) {
        setError("not installed");
        return false;
    }
    for (int i = 0; i < kSignalCount; ++i) {
        sigaction(kSignals[i], &g_state.previous[i], nullptr);
    }
    g_state.installed = false;
    g_state.fileCount = 0;
    if (g_state.rootFd >= 0) {
        close(g_state.rootFd);
        g_state.rootFd = -1;
    }
    return true;
}

bool IsInstalled()
{
    return g_state.installed;
}

bool AddFile(const char* pathOrPattern)
{
    if (!g_state.installed) {
        setError("not installed");
        return false;
    }
    if (pathOrPattern == nullptr || *pathOrPattern == '\0' || strlen(pathOrPattern) >= kPath) {
        setError("invalid file");
        return false;
    }
    if (g_state.fileCount >= kMaxFiles) {
        setError("too many files");
        return false;
    }
    strcpy(g_state.files[g_state.fileCount], pathOrPattern);
    ++g_state.fileCount;
    return true;
}

const char* LastError()
{
    return g_state.error;
}

const char* ReportRoot()
{
    return g_state.root;
}

} // namespace kgcrash
