// The log folder as the writers hold it: the trace log's writer (the real
// libQuillbook.so) keeps room for the file it opens within the folder's cap;
// the cap and the age clean-up work on the folder they opened, so one
// swapped for a link meanwhile deletes nothing behind the link; and a crash
// report never waits on an attachment that is not a plain file nor on its
// callback, and its attachments stay within their total cap.
#include "DllQuillbookQT.h"
#include "Globals.h"
#include "ThreadDeleteLogFile.h"
#include "TraceLog.h"
#include "UserDirs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kMiB = 1024 * 1024;
// What the trace log's writer lets one file grow to before the next.
constexpr int64_t kRotateBytes = 4 * kMiB;

std::string Path(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Sparse plain files of this user, count of them, oldest first, a day and
// more old.
void PlantOld(const std::string& folder, const std::string& prefix, int count, int64_t bytes)
{
    const time_t start = time(nullptr) - 10 * 86400;
    for (int i = 0; i < count; ++i) {
        const std::string name = folder + "/" + prefix + std::to_string(100 + i) + ".data";
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(ftruncate(fd, bytes), 0);
        close(fd);
        const timeval times[2] = { { start + i * 60, 0 }, { start + i * 60, 0 } };
        ASSERT_EQ(utimes(name.c_str(), times), 0);
    }
}

// Plain files directly in folder: name -> size.
std::map<std::string, int64_t> Files(const std::string& folder)
{
    std::map<std::string, int64_t> files;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            struct stat st { };
            if (lstat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                files[e->d_name] = st.st_size;
            }
        }
        closedir(d);
    }
    return files;
}

int64_t Bytes(const std::map<std::string, int64_t>& files, const std::string& prefix = std::string())
{
    int64_t total = 0;
    for (const auto& [name, size] : files) {
        total += name.rfind(prefix, 0) == 0 ? size : 0;
    }
    return total;
}

class LogFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = Path(QDir(tmp.path()).canonicalPath());
        QString error;
        ASSERT_TRUE(CDllQuillbookQT::Instance().InitData(error, KG_PROGRAM_DIR)) << error.toStdString();
    }
    void TearDown() override { SetTraceLogFilePath(QByteArray()); }

    QTemporaryDir tmp;
    std::string root;
};

} // namespace

// A new log file makes room for itself: the files already there are cut down
// to the cap less what the new one may grow to, not merely to the cap.
TEST_F(LogFilesTest, ANewLogFileLeavesRoomForItsRotationWithinTheCap)
{
    const std::string logs = root + "/Logs";
    ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
    PlantOld(logs, "old.", static_cast<int>(kguserdirs::kLogFolderCapBytes / kMiB), kMiB); // the cap exactly
    const std::string log = logs + "/KestrovaneGearhold.log";
    ASSERT_TRUE(CDllQuillbookQT::Instance().WriteLogLPCSTR(log.c_str(), "first line"));
    FlushTraceLog();

    const auto files = Files(logs);
    EXPECT_LE(Bytes(files, "old."), kguserdirs::kLogFolderCapBytes - kRotateBytes);
    EXPECT_EQ(files.count("old.100.data"), 0u) << "the oldest goes first";
    EXPECT_EQ(files.count("old.163.data"), 1u) << "the newest stays";
    EXPECT_GT(Bytes(files, "KestrovaneGearhold."), 0) << "the new log was written";
}

// The product folder is swapped for a link to another folder of the user's
// (renameat2 RENAME_EXCHANGE, as another user who could write the folder
// above would) after the writer opened its log folder and before it trims or
// cleans up: the files behind the link are all kept, and the work is done in
// the folder that was opened.
TEST_F(LogFilesTest, AFolderSwappedForALinkAfterItWasOpenedLosesNothingBehindTheLink)
{
    struct Row {
        const char* what;
        std::function<void(const std::string& logs)> open; // the writer opens its folder
        std::function<void(const std::string& logs)> act; // then works on it
    };
    std::unique_ptr<ThreadDeleteLogFile> retention;
    const Row rows[] = {
        { "the trace log's trim at its next file",
            [](const std::string& logs) {
                const std::string log = logs + "/KestrovaneGearhold.log";
                ASSERT_TRUE(CDllQuillbookQT::Instance().WriteLogLPCSTR(log.c_str(), "before the swap"));
                FlushTraceLog();
            },
            [](const std::string& logs) {
                // Past its rotation size: the writer opens its next file and trims.
                const std::string log = logs + "/KestrovaneGearhold.log";
                const std::string line(64 * 1024, 'x');
                for (int64_t written = 0; written <= kRotateBytes; written += static_cast<int64_t>(line.size())) {
                    CDllQuillbookQT::Instance().WriteLogLPCSTR(log.c_str(), line.c_str());
                }
                CDllQuillbookQT::Instance().WriteLogLPCSTR(log.c_str(), "after the rotation");
                FlushTraceLog();
            } },
        { "the retention's three-day clean-up",
            [&retention](const std::string& logs) {
                g_qstrLogDirFullPathName = QFile::decodeName(logs.c_str());
                retention = std::make_unique<ThreadDeleteLogFile>(nullptr);
                g_qstrLogDirFullPathName.clear();
            },
            [&retention](const std::string&) {
                QString error;
                EXPECT_TRUE(retention->CleanOnce(QDateTime::currentDateTime().addDays(-3), error))
                    << error.toStdString();
            } },
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string base = root + "/" + std::to_string(index++);
        const std::string state = base + "/state";
        const std::string product = state + "/KestrovaneGearhold";
        const std::string logs = product + "/Logs";
        ASSERT_TRUE(kguserdirs::MakeFolderLevels(logs));
        // The user's other folder, and a link to it ready to be swapped in.
        const std::string victim = base + "/documents";
        ASSERT_TRUE(kguserdirs::MakeFolderLevels(victim + "/Logs"));
        PlantOld(victim + "/Logs", "kept.", 80, kMiB);
        const auto before = Files(victim + "/Logs");
        const std::string swap = base + "/swap";
        ASSERT_EQ(symlink(victim.c_str(), swap.c_str()), 0);

        row.open(logs);
        PlantOld(logs, "old.", 80, kMiB); // over the cap, and old
        ASSERT_EQ(renameat2(AT_FDCWD, product.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE), 0) << errno;
        // The writer's path now leads behind the link.
        ASSERT_TRUE(Files(logs) == before);
        row.act(logs);

        const auto after = Files(victim + "/Logs");
        EXPECT_TRUE(after == before) << before.size() << " files behind the link, " << after.size() << " after";
        // The opened folder, now at the link's old place, was worked on.
        EXPECT_LE(Bytes(Files(swap + "/Logs"), "old."), kguserdirs::kLogFolderCapBytes - kRotateBytes);
        retention.reset();
    }
}

// Files of another user in the log folder and in its subfolder (as root can
// plant, and as any user could where the folder was shared before) are
// neither counted nor removed: the trim at the trace log's next file and the
// retention's three-day clean-up work on the user's own files only.
TEST_F(LogFilesTest, AnotherUsersFilesInTheLogFolderOutliveTheTrimAndTheCleanUp)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant files of another user (uid 65534)";
    }
    struct Row {
        const char* what;
        std::function<void(const std::string& logs)> act;
        std::function<void(const std::map<std::string, int64_t>& files)> worked; // on the user's own files
    };
    const Row rows[] = {
        { "the trace log's trim at its next file",
            [](const std::string& logs) {
                const std::string log = logs + "/KestrovaneGearhold.log";
                ASSERT_TRUE(CDllQuillbookQT::Instance().WriteLogLPCSTR(log.c_str(), "a line"));
                FlushTraceLog();
            },
            [](const std::map<std::string, int64_t>& files) {
                EXPECT_LE(Bytes(files, "old."), kguserdirs::kLogFolderCapBytes - kRotateBytes);
                EXPECT_GT(Bytes(files, "old."), 0) << "no more than the cap asks is removed";
            } },
        { "the retention's three-day clean-up",
            [](const std::string& logs) {
                g_qstrLogDirFullPathName = QFile::decodeName(logs.c_str());
                ThreadDeleteLogFile retention(nullptr);
                g_qstrLogDirFullPathName.clear();
                QString error;
                EXPECT_TRUE(retention.CleanOnce(QDateTime::currentDateTime().addDays(-3), error))
                    << error.toStdString();
            },
            [](const std::map<std::string, int64_t>& files) { EXPECT_EQ(Bytes(files, "old."), 0); } },
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string logs = root + "/" + std::to_string(index++) + "/Logs";
        ASSERT_TRUE(kguserdirs::MakeFolderLevels(logs + "/Pointerwire"));
        PlantOld(logs, "old.", 80, kMiB); // the user's own, over the cap and old
        // Another user's, older and larger than any of them.
        for (const std::string& folder : { logs, logs + "/Pointerwire" }) {
            PlantOld(folder, "theirs.", 1, 100 * kMiB);
            const std::string theirs = folder + "/theirs.100.data";
            ASSERT_EQ(lchown(theirs.c_str(), 65534, 65534), 0);
            struct stat st { };
            ASSERT_EQ(lstat(theirs.c_str(), &st), 0);
            const timeval times[2] = { { st.st_mtime - 86400, 0 }, { st.st_mtime - 86400, 0 } };
            ASSERT_EQ(utimes(theirs.c_str(), times), 0);
        }

        row.act(logs);

        const auto files = Files(logs);
        row.worked(files);
        EXPECT_EQ(files.count("theirs.100.data"), 1u) << "another user's file in the log folder was removed";
        EXPECT_EQ(Files(logs + "/Pointerwire").count("theirs.100.data"), 1u)
            << "another user's file in the subfolder was removed";
    }
}

namespace {

// A child process that is killed and reaped when the test leaves it behind
// (a failed assertion included), so a hanging child never holds the suite.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) {
            close(out);
        }
    }
    // Runs program with args; its standard output comes through out.
    bool Start(
        const std::string& program, const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            for (const auto& [name, value] : env) {
                if (value.empty()) {
                    unsetenv(name.c_str());
                } else {
                    setenv(name.c_str(), value.c_str(), 1);
                }
            }
            std::vector<char*> argv { const_cast<char*>(program.c_str()) };
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        return pid > 0;
    }
    // Reads standard output until it holds text or ms have passed.
    bool WaitForOutput(const std::string& text, int ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (output.find(text) == std::string::npos) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p { out, POLLIN, 0 };
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buf[512];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) {
                return false;
            }
            output.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    // The wait status once the child has ended within ms; false when it has not.
    bool Ended(int ms, int& status)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    pid_t pid = -1;
    int out = -1;
    std::string output;
};

} // namespace

namespace {

// The crash child's program, beside this test's.
std::string CrashChildProgram()
{
    char self[4096] = {};
    EXPECT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    return std::string(self).substr(0, std::string(self).rfind('/')) + "/kg_crash_child";
}

// The crash child started in home (no XDG variables) with its log folder
// logs; how (SEGV or BLOCK) and the attachments follow.
bool StartCrashChild(Child& child, const std::string& home, const std::string& logs, const std::string& how,
    const std::vector<std::string>& attachments = {})
{
    std::vector<std::string> args { KG_PROGRAM_DIR, logs, how };
    args.insert(args.end(), attachments.begin(), attachments.end());
    return child.Start(CrashChildProgram(), args,
        { { "HOME", home }, { "XDG_STATE_HOME", "" }, { "XDG_CONFIG_HOME", "" }, { "XDG_CACHE_HOME", "" },
            { "XDG_DATA_HOME", "" }, { "QT_QPA_PLATFORM", "offscreen" },
            { "ASAN_OPTIONS", "detect_leaks=0:handle_abort=0:handle_segv=0" } });
}

// The one report folder of home's crash reports; empty when there is none.
std::string OnlyReport(const std::string& home)
{
    const std::string reports = home + "/.local/state/KestrovaneGearhold/CrashReports";
    const QStringList folders = QDir(QFile::decodeName(reports.c_str())).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_LE(folders.size(), 1);
    return folders.size() == 1 ? reports + "/" + Path(folders.first()) : std::string();
}

std::string ReadAll(const std::string& path)
{
    QFile file(QFile::decodeName(path.c_str()));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

} // namespace

// Whatever the report meets, the crashed program ends with its own signal
// within the few seconds the report is given:
// - a FIFO where a log the crash report attaches is expected (the mouse
//   library's log): the report is written, skips the FIFO and is not cut
//   short (before, the copy opened the FIFO and waited for a writer for good);
// - a crash callback that never returns: the report's alarm ends it.
TEST_F(LogFilesTest, ACrashEndsInTimeWhateverItsAttachmentsAndCallbackAre)
{
    struct Row {
        const char* what;
        const char* how;
        bool fifo;
    };
    const Row rows[] = { { "a FIFO as the mouse library's log", "SEGV", true },
        { "a crash callback that blocks for good", "BLOCK", false } };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string home = root + "/home" + std::to_string(index++);
        const std::string logs = home + "/.local/state/KestrovaneGearhold/Logs";
        ASSERT_TRUE(kguserdirs::MakeFolderLevels(logs + "/Pointerwire"));
        if (row.fifo) {
            ASSERT_EQ(mkfifo((logs + "/Pointerwire/async_log.log").c_str(), 0600), 0);
        }
        Child child;
        ASSERT_TRUE(StartCrashChild(child, home, logs, row.how));
        ASSERT_TRUE(child.WaitForOutput("reporter installed", 60000)) << child.output;
        // What the handler promises (5 s for the whole report), and as much
        // again for a busy machine.
        int status = 0;
        ASSERT_TRUE(child.Ended(10000, status)) << "still running 10 s after its crash";
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV) << "ended by another signal than its own";
        if (!row.fifo) {
            EXPECT_TRUE(child.WaitForOutput("callback entered", 1000)) << child.output;
            continue; // the callback came first: no report was begun
        }
        const std::string report = OnlyReport(home);
        ASSERT_FALSE(report.empty());
        const auto files = Files(report);
        EXPECT_EQ(files.count("crash.txt"), 1u);
        EXPECT_EQ(ReadAll(report + "/crash.txt").find("cut short"), std::string::npos)
            << "the report waited for its deadline";
        EXPECT_EQ(files.count("async_log.log"), 0u) << "the FIFO is no log";
        int traceCopies = 0;
        for (const auto& [name, size] : files) {
            traceCopies += name.size() > 5 && name.compare(name.size() - 5, 5, ".data") == 0 ? 1 : 0;
            struct stat st { };
            ASSERT_EQ(lstat((report + "/" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
        }
        EXPECT_EQ(traceCopies, 1) << "the trace log of the start is still attached";
    }
}

// Attachments hold at most 32 MiB in one report, each at most its last
// 8 MiB. The trace log of the start comes first, then six logs of 9 MiB: the
// three newest of them are copied (8 MiB each), the three oldest would pass
// the cap and are skipped, and a small file attached after them still fits;
// crash.txt names the three skipped on one line. Before, every attachment was
// copied, whatever they came to together.
TEST_F(LogFilesTest, ACrashReportsAttachmentsStayWithinTheirTotalCap)
{
    const std::string home = root + "/home";
    const std::string logs = home + "/.local/state/KestrovaneGearhold/Logs";
    const std::string many = root + "/many";
    ASSERT_TRUE(kguserdirs::MakeFolderLevels(logs));
    ASSERT_TRUE(kguserdirs::MakeFolderLevels(many));
    const time_t start = time(nullptr) - 3600;
    for (int i = 0; i < 6; ++i) {
        const std::string name = many + "/big." + std::to_string(i) + ".data";
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << name;
        // Sparse, with a mark at its end: the copy holds a file's last bytes.
        ASSERT_EQ(ftruncate(fd, 9 * kMiB - 4), 0);
        ASSERT_EQ(pwrite(fd, "end\n", 4, 9 * kMiB - 4), 4);
        close(fd);
        const timeval times[2] = { { start + i * 60, 0 }, { start + i * 60, 0 } };
        ASSERT_EQ(utimes(name.c_str(), times), 0);
    }
    ASSERT_EQ(mkdir((many + "/small").c_str(), 0700), 0);
    {
        QFile small(QFile::decodeName((many + "/small/notes.log").c_str()));
        ASSERT_TRUE(small.open(QIODevice::WriteOnly));
        small.write("a small log\n");
    }

    Child child;
    ASSERT_TRUE(StartCrashChild(child, home, logs, "SEGV", { many + "/big.*.data", many + "/small/notes.log" }));
    ASSERT_TRUE(child.WaitForOutput("reporter installed", 60000)) << child.output;
    int status = 0;
    ASSERT_TRUE(child.Ended(10000, status)) << "still running 10 s after its crash";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const std::string report = OnlyReport(home);
    ASSERT_FALSE(report.empty());
    const auto files = Files(report);
    int64_t attached = 0;
    for (const auto& [name, size] : files) {
        attached += name == "crash.txt" ? 0 : size;
    }
    EXPECT_LE(attached, 32 * kMiB);
    for (int i = 0; i < 6; ++i) {
        const std::string name = "big." + std::to_string(i) + ".data";
        SCOPED_TRACE(name);
        if (i < 3) {
            EXPECT_EQ(files.count(name), 0u) << "an oldest one is skipped";
            continue;
        }
        ASSERT_EQ(files.count(name), 1u) << "a newest one is copied";
        EXPECT_EQ(files.at(name), 8 * kMiB);
        const std::string copy = report + "/" + name;
        char tail[4] = {};
        const int fd = open(copy.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pread(fd, tail, 4, 8 * kMiB - 4), 4);
        close(fd);
        EXPECT_EQ(std::string(tail, 4), "end\n");
    }
    EXPECT_EQ(files.count("notes.log"), 1u) << "what still fits is copied";
    int traceCopies = 0;
    for (const auto& [name, size] : files) {
        traceCopies += name.rfind("KestrovaneGearhold.", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(traceCopies, 1) << "the trace log of the start, attached first, is copied";

    const std::string text = ReadAll(report + "/crash.txt");
    std::vector<std::string> skipped;
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);) {
        if (each.find("skipped") != std::string::npos) {
            skipped.push_back(each);
        }
    }
    ASSERT_EQ(skipped.size(), 1u) << text;
    const std::string& line = skipped.front();
    EXPECT_NE(line.find("32 MiB"), std::string::npos) << line;
    for (const char* name : { "big.0.data", "big.1.data", "big.2.data", "(3 files)" }) {
        EXPECT_NE(line.find(name), std::string::npos) << name << " in: " << line;
    }
    EXPECT_EQ(line.find("notes.log"), std::string::npos) << line;
    EXPECT_EQ(text.find("cut short"), std::string::npos) << text;
}
