// The real program started by an ordinary user whose environment names
// folders that another user owns or shares, with what that other user planted
// there: links to the user's own folders, folders of their own, an old program
// folder open to all, an unusual umask. Each start must leave the user's files
// elsewhere as they were, follow and run nothing planted, reach the simulated
// mouse, and say what it passed over once. (A planted burn tool is refused
// before any burn: tests/mouse/wiring.)
#include "DevsimClient.h"
#include "UserDirs.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Drives a table of rows through one parameterised test that must run as root. For each row a
// World builds a fresh folder tree, the row's plant function changes it and returns environment
// settings, and a snapshot of the home is taken. The test then starts the mouse simulator and
// forks a child that drops to kUser and executes the program. Once the program serves, the row's
// check looks at files and output while it still runs. Then a signal ends it, and messages and
// snapshots are compared. The order matters: plant before snapshot, snapshot before start, and
// comparison only after the program has ended.
constexpr uid_t kUser = 65533; // the one who starts the program
// Two rows expect the program to print this id as "nobody", so the system's user database must
// give it that name.
constexpr uid_t kOther = 65534; // the one who shares or plants

// Returns whatever could be read. A missing file, a link and an empty file all give the same empty
// string, so a caller that must tell them apart asks ModeOf.
std::string ReadAll(const std::string& path)
{
    std::string text;
    // O_NONBLOCK lets the open return at once on a pipe that has no writer, which one row puts
    // among the logs. O_NOFOLLOW makes a link at the last name fail instead of reading its target.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buf[65536];
    ssize_t n = 0;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

// The mode given to open is cut by the umask and ignored for an existing file, so the closing
// chmod sets it exactly. It comes after the change of owner, which can clear special mode bits. A
// short write counts as failure.
bool WriteAs(const std::string& path, const std::string& bytes, uid_t owner, mode_t mode = 0600)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return ok && fchownat(AT_FDCWD, path.c_str(), owner, owner, AT_SYMLINK_NOFOLLOW) == 0
        && chmod(path.c_str(), mode) == 0;
}

// A folder that already exists is accepted and gets the owner and mode asked for. It is made with
// 0700 and opened up only at the end, by chmod, so that modes such as 0777 or 01777 come out whole
// under any umask. Only one level is made; the parent must exist.
bool FolderAs(const std::string& path, uid_t owner, mode_t mode)
{
    return (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) && lchown(path.c_str(), owner, owner) == 0
        && chmod(path.c_str(), mode) == 0;
}

// Arguments are in the order of symlink: where it points, then where it stands. lchown changes the
// owner of the link itself and leaves the target alone; the rows depend on the link being the
// other user's while its target is the user's.
bool LinkAs(const std::string& target, const std::string& path, uid_t owner)
{
    return symlink(target.c_str(), path.c_str()) == 0 && lchown(path.c_str(), owner, owner) == 0;
}

// Zero stands for "no such name", and since no file type matches zero, S_ISREG and its kin are
// then false as well. lstat reports a link as a link, so S_ISREG also proves that a name is not a
// link to a file.
mode_t ModeOf(const std::string& path)
{
    struct stat st { };
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Asks about every 50 ms and once more at the end, so even a limit of 0 gives one try. Only the
// sleeps are counted: 60000 means 1200 of them, and a slow condition makes the real wait longer.
bool WaitTrue(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Every entry below root with what tells it apart: type, owner, mode, inode
// and, for files, the bytes.
void Listing(const std::string& root, std::map<std::string, std::string>& out)
{
    // A folder that is missing or cannot be opened adds nothing, so an empty result does not prove
    // that the folder exists.
    DIR* dir = opendir(root.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = root + "/" + name;
        struct stat st { };
        // lstat keeps links as entries of their own, and the recursion below enters real folders
        // only, so a link to a parent cannot cause an endless walk. An entry that vanished since
        // readdir is left out.
        if (lstat(path.c_str(), &st) != 0) {
            continue;
        }
        std::string line
            = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " + std::to_string(st.st_ino);
        // The link count shows a hard link added or removed elsewhere. A private one-name file of
        // kUser gives "33152 65533 <inode> 1 <bytes>", 33152 being octal 0100600. Times are not
        // recorded, so a folder's line stays equal when a new entry is made in it.
        if (S_ISREG(st.st_mode)) {
            line += " " + std::to_string(st.st_nlink) + " " + ReadAll(path);
        }
        out[path] = line;
        if (S_ISDIR(st.st_mode)) {
            Listing(path, out);
        }
    }
    closedir(dir);
}

// The processes of uid, for the clean-up after each start.
std::vector<pid_t> ProcessesOf(uid_t uid)
{
    std::vector<pid_t> pids;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* e = readdir(proc)) {
            // atoi gives 0 for names such as "self" or "meminfo", and the test for pid > 0 drops
            // them.
            const pid_t pid = static_cast<pid_t>(atoi(e->d_name));
            struct stat st { };
            // The owner of a /proc entry is normally the effective user of that process, so a
            // process counts under the user it switched to. One that ends in between fails the
            // stat and is skipped.
            if (pid > 0 && stat(("/proc/" + std::string(e->d_name)).c_str(), &st) == 0 && st.st_uid == uid) {
                pids.push_back(pid);
            }
        }
        closedir(proc);
    }
    return pids;
}

// One start's world: the user's home, the other user's shared folder, and a
// program folder of links to the built program and its libraries (without
// the background service, which would outlive the start).
struct World {
    std::string root;
    std::string home;
    std::string shared;
    std::string prog;
    std::string sim;
    std::string sticky; // a shared temporary folder: root's, sticky, open to all
    // Filled by StartSwapping and ended by the destructor.
    std::vector<pid_t> swappers; // the other user's processes that swap names
    // Taken before anything is created, so that a row can tell files of this start from older
    // leftovers in the real /tmp.
    time_t started = time(nullptr);
    // Gathers the result of every set-up step; after the first failure the later steps are
    // skipped. The test asserts it before using the world.
    bool ok = false;

    World()
    {
        root = MakeTempDir("kg-planted");
        home = root + "/home";
        shared = root + "/shared";
        prog = root + "/prog";
        sim = root + "/sim";
        sticky = root + "/tmp";
        // The test for an empty root has to come first. Without it a failed temporary folder would
        // turn the paths into "/home" and "/tmp", and the calls after it would change owner and
        // mode of the machine's own folders. Mode 0755 on the root lets both users pass through to
        // what lies below.
        ok = !root.empty() && chmod(root.c_str(), 0755) == 0 && FolderAs(home, kUser, 0700)
            && FolderAs(shared, kOther, 0777) && FolderAs(prog, 0, 0755) && FolderAs(sim, 0, 0755)
            && FolderAs(sticky, 0, 01777);
        const std::string bin = KG_PROGRAM_DIR;
        // A hard link makes /proc/self/exe name this program folder; through a symbolic link it
        // would name the build folder. It needs the build folder and the temporary folder on one
        // file system, otherwise link fails and ok becomes false.
        ok = ok && link((bin + "/KestrovaneGearhold").c_str(), (prog + "/KestrovaneGearhold").c_str()) == 0;
        DIR* d = opendir(bin.c_str());
        while (ok && d != nullptr) {
            const dirent* e = readdir(d);
            if (e == nullptr) {
                break;
            }
            const std::string name = e->d_name;
            // The executable is already in place from the hard link above; a second entry of that
            // name would fail and turn ok false.
            if (name == "." || name == ".." || name == "KestrovaneGearhold" || name == "Qlc31Service") {
                continue;
            }
            ok = symlink((bin + "/" + name).c_str(), (prog + "/" + name).c_str()) == 0;
        }
        if (d != nullptr) {
            closedir(d);
        }
        // The user's own files elsewhere, which no start may touch.
        for (const char* folder :
            { "/Documents", "/.config", "/.config/other", "/.config/KestrovaneGearhold", "/pd-real" }) {
            // The list puts parents before children because FolderAs makes a single level. pd-real
            // is the target that the program-data rows link to, and it must stay without a product
            // folder.
            ok = ok && FolderAs(home + folder, kUser, 0700);
        }
        // These contents are the bait: rows point links at them, and the snapshots hold their
        // bytes. lang.ini has the form of a settings file because one row offers it to the program
        // as an old one.
        ok = ok && WriteAs(home + "/Documents/keep.txt", "the user's own words\n", kUser)
            && WriteAs(home + "/Documents/lang.ini", "[Default]\nLanguage=1\n", kUser)
            && WriteAs(home + "/.config/other/keep.txt", "another program's settings\n", kUser)
            && WriteAs(home + "/.config/KestrovaneGearhold/keep.txt", "kept beside the settings\n", kUser);
    }
    ~World()
    {
        // The swapping processes go first, and are waited for, so that no name changes while the
        // tree is being removed.
        for (const pid_t pid : swappers) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!root.empty()) {
            RemoveTree(root);
        }
    }
    // The default place below the home, whatever XDG_STATE_HOME a row sets: rows that name a
    // shared state folder expect the program to fall back to this one.
    std::string LogFolder() const { return home + "/.local/state/KestrovaneGearhold/Logs"; }
    // Joins the files directly in the log folder in the order readdir gives them, so positions in
    // the text say nothing about time. A subfolder such as Pointerwire adds nothing, since reading
    // a folder fails. Before the folder exists the result is empty, which lets the test poll it
    // from the start.
    std::string Log() const
    {
        std::string text;
        if (DIR* d = opendir(LogFolder().c_str())) {
            while (const dirent* e = readdir(d)) {
                if (e->d_name[0] != '.') {
                    text += ReadAll(LogFolder() + "/" + e->d_name);
                }
            }
            closedir(d);
        }
        return text;
    }
};

// The table fills these members by position, so a new member belongs at the end or every row has
// to be changed with it.
struct Row {
    // Shown through SCOPED_TRACE, since the test's own name carries only the row's number.
    const char* what;
    // Plants what the other user made and returns the start's environment
    // (an empty value unsets the variable).
    std::function<std::vector<std::pair<std::string, std::string>>(World&)> plant;
    // Set in the child just before the program is executed; the test process and the planting do
    // not use it.
    mode_t umask = 022;
    // What the start told on standard error: the variables passed over.
    int passedOver = 1;
    // Further checks once the program serves.
    std::function<void(const World&, const std::string& output)> check;
    // Ended by a crash instead of a quit.
    bool crash = false;
    // The program keeps a trace log (its serving is read there); without
    // one, its serving is seen at the simulated mouse.
    bool logs = true;
};

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Nothing of the user's was made in the other user's folder.
void NothingOfTheUsersIn(const std::string& folder)
{
    // Looks only below the folder, not at the folder itself, and asks for the owner afresh; an
    // entry that has gone by then passes.
    std::map<std::string, std::string> listing;
    Listing(folder, listing);
    for (const auto& [path, line] : listing) {
        struct stat st { };
        EXPECT_FALSE(lstat(path.c_str(), &st) == 0 && st.st_uid == kUser) << "made there: " << path;
    }
}

// The other user swaps two names of theirs in a folder, again and again,
// until the start is over (killed with the other user's processes) or a
// bound of flips is reached.
void StartSwapping(World& w, const std::string& one, const std::string& two)
{
    // The parent only notes the child and goes on. The child must never return into the test, so
    // every path ends in _exit, which also skips the inherited destructors and exit handlers.
    const pid_t pid = fork();
    if (pid != 0) {
        w.swappers.push_back(pid);
        return;
    }
    // Groups go first and the user last, because after setuid the process may no longer change its
    // groups. Running as kOther matters: in a sticky folder that user can rename only entries of
    // their own.
    if (setgroups(0, nullptr) != 0 || setgid(kOther) != 0 || setuid(kOther) != 0) {
        _exit(125);
    }
    for (long flips = 0; flips < 200000000L; ++flips) {
        // The exchange is atomic, so both names exist at every moment and the program finds either
        // the link or the folder, never a gap. Both must exist before the first flip.
        if (renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, two.c_str(), RENAME_EXCHANGE) != 0) {
            _exit(errno == 0 ? 1 : 2);
        }
    }
    _exit(0);
}

// The rule for links is the program's own: the kernel's protection of links
// in sticky folders is turned off while a row runs where it can be, and the
// rule is asked directly where it cannot.
class KernelLinkRuleOff {
public:
    KernelLinkRuleOff()
    {
        // Kept with its line end, exactly as the kernel gave it, and written back in that form by
        // the destructor.
        m_before = ReadAll(kPath);
        const int fd = open(kPath, O_WRONLY | O_CLOEXEC);
        // The setting holds for the whole machine. Without the needed rights, as in many
        // containers, the open or the write fails and Off() stays false, which sends the test to
        // RuleRefusesTheLink.
        m_off = fd >= 0 && write(fd, "0\n", 2) == 2;
        if (fd >= 0) {
            close(fd);
        }
        std::printf("fs.protected_symlinks: %s\n",
            m_off ? "set to 0 for this row, so the program's own rule is what holds"
                  : "cannot be set here; the rule function is asked directly");
    }
    ~KernelLinkRuleOff()
    {
        // Writes the old value back only if the constructor changed it and had read something to
        // restore.
        const int fd = open(kPath, O_WRONLY | O_CLOEXEC);
        if (m_off && fd >= 0 && !m_before.empty()) {
            EXPECT_EQ(write(fd, m_before.data(), m_before.size()), static_cast<ssize_t>(m_before.size()));
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    bool Off() const { return m_off; }

private:
    static constexpr const char* kPath = "/proc/sys/fs/protected_symlinks";
    std::string m_before;
    bool m_off = false;
};

// Where the kernel's rule could not be turned off: the program's rule itself
// refuses the other user's link.
void RuleRefusesTheLink(const std::string& link)
{
    std::string why;
    // Runs in the test process as root, for whom a link of kOther is foreign too. A descriptor
    // comes back only if the link was accepted; it is closed so that a failing check leaks
    // nothing.
    const int fd = kguserdirs::OpenOwnFolder(link, false, nullptr, &why);
    if (fd >= 0) {
        close(fd);
    }
    EXPECT_LT(fd, 0) << link;
    // A refusal alone could have another cause, such as a missing target, so the reason must name
    // the link's owner.
    EXPECT_NE(why.find(" is a link of user "), std::string::npos) << why;
}

const std::vector<Row>& Rows()
{
    // Built once on first use and kept to the end of the process, so the test can hold a reference
    // to a row. The number of tests and each test's index both come from this one list.
    static const std::vector<Row> rows = {
        { "the cache clear-out through a link to the user's settings",
            [](World& w) {
                const std::string cache = w.shared + "/cache";
                EXPECT_TRUE(FolderAs(cache, kOther, 0777));
                // Were the link followed, clearing this folder would delete the user's settings.
                // The comparison of the home after the run would then report
                // .config/other/keep.txt and its neighbours as changed.
                EXPECT_TRUE(LinkAs(w.home + "/.config", cache + "/Kestrovane", kOther));
                return std::vector<std::pair<std::string, std::string>> { { "XDG_CACHE_HOME", cache } };
            },
            022, 1,
            [](const World& w, const std::string&) {
                NothingOfTheUsersIn(w.shared);
                // The program must have gone on with the default cache folder, not merely done
                // without one.
                EXPECT_TRUE(S_ISDIR(ModeOf(w.home + "/.cache/KestrovaneGearhold")));
            } },
        { "a state folder shared with another user, the log folder's parent swappable",
            [](World& w) {
                const std::string state = w.shared + "/state";
                // Mode 0777 without the sticky bit lets anyone rename entries in it whoever owns
                // them, so even a folder made there by the user could be exchanged.
                EXPECT_TRUE(FolderAs(state, kOther, 0777));
                return std::vector<std::pair<std::string, std::string>> { { "XDG_STATE_HOME", state } };
            },
            022, 1,
            [](const World& w, const std::string&) {
                // Nothing there to swap: the logs are in the user's own state folder.
                NothingOfTheUsersIn(w.shared);
                EXPECT_TRUE(S_ISDIR(ModeOf(w.LogFolder() + "/Pointerwire")));
            } },
        { "a foreign product folder in the state folder",
            [](World& w) {
                const std::string state = w.shared + "/state";
                // Here the state folder itself is closed to the user, and only the product folder
                // inside it is writable. This separates a check of the last folder from a check of
                // its parent.
                EXPECT_TRUE(FolderAs(state, kOther, 0755));
                EXPECT_TRUE(FolderAs(state + "/KestrovaneGearhold", kOther, 0777));
                return std::vector<std::pair<std::string, std::string>> { { "XDG_STATE_HOME", state } };
            },
            022, 1,
            [](const World& w, const std::string&) {
                NothingOfTheUsersIn(w.shared);
                EXPECT_NE(w.Log().find("main Enter"), std::string::npos);
            } },
        { "a link at the product folder in the data folder",
            [](World& w) {
                const std::string data = w.shared + "/data";
                EXPECT_TRUE(FolderAs(data, kOther, 0777));
                // A database created through this link would land among the user's documents.
                // PROGRAMDATA is unset below because the test otherwise points it at a folder in
                // the home, while this row expects the databases in .local/share.
                EXPECT_TRUE(LinkAs(w.home + "/Documents", data + "/KestrovaneGearhold", kOther));
                return std::vector<std::pair<std::string, std::string>> { { "XDG_DATA_HOME", data },
                    { "PROGRAMDATA", "" } };
            },
            022, 1,
            [](const World& w, const std::string&) {
                const std::string own = w.home + "/.local/share/KestrovaneGearhold";
                // Waits for the database in the fallback folder first. Asked earlier, the checks
                // for absence that follow would pass simply because nothing had been written yet.
                EXPECT_TRUE(WaitTrue([&] { return S_ISREG(ModeOf(own + "/TYK44Macro.db")); }, 60000));
                EXPECT_EQ(ModeOf(w.home + "/Documents/TYK44Macro.db"), 0u);
                EXPECT_EQ(ModeOf(w.home + "/Documents/Qlc31Cooler.db"), 0u);
                NothingOfTheUsersIn(w.shared);
            } },
        { "a link at the autostart entry in a shared configuration folder",
            [](World& w) {
                const std::string config = w.shared + "/config";
                EXPECT_TRUE(FolderAs(config, kOther, 0777));
                EXPECT_TRUE(FolderAs(config + "/autostart", kOther, 0777));
                // The folder is writable and the name is the one the program uses for its entry.
                // Writing through it would replace the text of keep.txt, which the comparison of
                // the documents would show.
                EXPECT_TRUE(
                    LinkAs(w.home + "/Documents/keep.txt", config + "/autostart/KestrovaneGearhold.desktop", kOther));
                return std::vector<std::pair<std::string, std::string>> { { "XDG_CONFIG_HOME", config } };
            },
            022, 1,
            [](const World& w, const std::string&) {
                const std::string entry = w.home + "/.config/autostart/KestrovaneGearhold.desktop";
                EXPECT_TRUE(WaitTrue([&] { return S_ISREG(ModeOf(entry)); }, 60000));
                // The mask 07777 removes the file type and keeps the permission and special bits,
                // so 0644 has to match exactly.
                EXPECT_EQ(ModeOf(entry) & 07777, 0644u);
                NothingOfTheUsersIn(w.shared);
            } },
        { "a link and a hard link at the old ini files in a program folder open to all",
            [](World& w) {
                EXPECT_EQ(chmod(w.prog.c_str(), 0777), 0);
                EXPECT_TRUE(LinkAs(w.home + "/Documents/keep.txt", w.prog + "/KestrovaneGearhold.ini", kOther));
                // A hard link shows as an ordinary file that belongs to the user, so neither owner
                // nor type gives it away; only the link count of 2 does. It is made before the
                // snapshot, so that count is part of the expected state.
                EXPECT_EQ(link((w.home + "/Documents/lang.ini").c_str(), (w.prog + "/LangCfg.ini").c_str()), 0);
                return std::vector<std::pair<std::string, std::string>> {};
            },
            022, 0,
            [](const World& w, const std::string&) {
                // Both stay where they are, and the settings are no link to the user's files.
                EXPECT_TRUE(S_ISLNK(ModeOf(w.prog + "/KestrovaneGearhold.ini")));
                EXPECT_TRUE(S_ISREG(ModeOf(w.prog + "/LangCfg.ini")));
                struct stat victim { };
                struct stat settings { };
                ASSERT_EQ(stat((w.home + "/Documents/lang.ini").c_str(), &victim), 0);
                // The settings file need not exist. If it does, a different inode proves that it
                // was not moved or linked over from the planted name, since a rename keeps the
                // inode.
                if (stat((w.home + "/.config/KestrovaneGearhold/LangCfg.ini").c_str(), &settings) == 0) {
                    EXPECT_NE(settings.st_ino, victim.st_ino);
                }
                // Two means that both the user's name and the planted one still exist and no third
                // was added.
                EXPECT_EQ(victim.st_nlink, 2u);
                const std::string log = w.Log();
                EXPECT_EQ(Count(log, "LangCfg.ini stays in the program folder"), 1u) << log.substr(0, 20000);
                EXPECT_EQ(Count(log, "KestrovaneGearhold.ini stays in the program folder"), 1u);
            } },
        { "no runtime folder and a foreign product folder in the cache folder",
            [](World& w) {
                const std::string cache = w.shared + "/cache";
                EXPECT_TRUE(FolderAs(cache, kOther, 0755));
                EXPECT_TRUE(FolderAs(cache + "/KestrovaneGearhold", kOther, 0777));
                return std::vector<std::pair<std::string, std::string>> { { "XDG_CACHE_HOME", cache },
                    { "XDG_RUNTIME_DIR", "" } };
            },
            022, 1,
            [](const World& w, const std::string& output) {
                // Qt prints this when it falls back to a runtime folder in the temporary folder;
                // its absence shows that the program supplied a folder of its own.
                EXPECT_EQ(output.find("XDG_RUNTIME_DIR not set"), std::string::npos) << output;
                // Nothing of the user's in the shared temporary folder.
                if (DIR* d = opendir("/tmp")) {
                    while (const dirent* e = readdir(d)) {
                        struct stat st { };
                        const std::string path = std::string("/tmp/") + e->d_name;
                        // This is the machine's real /tmp, so only entries of kUser changed since
                        // the world was made count. Older leftovers of the same user id do not
                        // fail the row.
                        EXPECT_FALSE(lstat(path.c_str(), &st) == 0 && st.st_uid == kUser && st.st_ctime >= w.started)
                            << path;
                    }
                    closedir(d);
                }
                // The instance socket is in the private runtime folder.
                std::map<std::string, std::string> run;
                Listing(w.home + "/.cache/KestrovaneGearhold/run", run);
                bool socket = false;
                for (const auto& [path, line] : run) {
                    socket = socket || S_ISSOCK(ModeOf(path));
                }
                EXPECT_TRUE(socket);
            } },
        { "umask 000",
            [](World&) {
                return std::vector<std::pair<std::string, std::string>> { { "PROGRAMDATA", "" } };
            },
            0, 0,
            [](const World& w, const std::string&) {
                // With a umask of 0 nothing is taken off the modes the program asks for, so a file
                // requested as 0666 would stay open to all and be caught here.
                const std::string entry = w.home + "/.config/autostart/KestrovaneGearhold.desktop";
                const std::string data = w.home + "/.local/share/KestrovaneGearhold";
                // The three files appear at different times after the start. They are awaited
                // before any mode is read, because a missing one would read as mode 0.
                EXPECT_TRUE(WaitTrue([&] { return S_ISREG(ModeOf(entry)); }, 60000));
                EXPECT_TRUE(WaitTrue([&] { return S_ISREG(ModeOf(data + "/TYK44Macro.db")); }, 60000));
                EXPECT_TRUE(WaitTrue(
                    [&] { return S_ISREG(ModeOf(w.home + "/.config/KestrovaneGearhold/KestrovaneGearhold.ini")); },
                    60000));
                const std::pair<std::string, mode_t> modes[] = {
                    { entry, 0644 },
                    { w.home + "/.config/autostart", 0700 },
                    { w.home + "/.local", 0700 },
                    { w.home + "/.local/share", 0700 },
                    { data, 0700 },
                    { data + "/TYK44Macro.db", 0600 },
                    { w.home + "/.config/KestrovaneGearhold", 0700 },
                    { w.home + "/.config/KestrovaneGearhold/KestrovaneGearhold.ini", 0600 },
                    { w.home + "/.cache/KestrovaneGearhold", 0700 },
                    { w.LogFolder(), 0700 },
                };
                for (const auto& [path, mode] : modes) {
                    EXPECT_EQ(ModeOf(path) & 07777, mode) << path;
                }
                // Every file the program made in its own folders is for the user alone.
                std::map<std::string, std::string> listing;
                for (const char* own : { "/.cache/KestrovaneGearhold", "/.local/state/KestrovaneGearhold",
                         "/.local/share/KestrovaneGearhold", "/.config/KestrovaneGearhold" }) {
                    Listing(w.home + own, listing);
                }
                for (const auto& [path, line] : listing) {
                    const mode_t mode = ModeOf(path);
                    // keep.txt was put there by the World, so it says nothing about the modes the
                    // program chooses.
                    if (S_ISREG(mode) && path.find("keep.txt") == std::string::npos) {
                        EXPECT_EQ(mode & 077, 0u) << path;
                    } else if (S_ISDIR(mode)) {
                        // Compared with all special bits included, so a set-group-ID or sticky
                        // folder fails as well.
                        EXPECT_EQ(mode & 07777, 0700u) << path;
                    }
                }
            } },
        { "a pipe in place of a log the crash report attaches",
            [](World&) { return std::vector<std::pair<std::string, std::string>> {}; }, 022, 0,
            [](const World& w, const std::string&) {
                // Swapped in while the program runs, as the report will find it.
                const std::string log = w.LogFolder() + "/Pointerwire/async_log.log";
                // An ASSERT in here leaves only this function, and the test goes on with the crash
                // part.
                ASSERT_TRUE(S_ISREG(ModeOf(log)));
                // A descriptor the program already holds keeps writing to the renamed file. Only a
                // later open by name meets the pipe, and a plain open for reading would then
                // block, as no one writes to it.
                ASSERT_EQ(rename(log.c_str(), (log + ".aside").c_str()), 0);
                ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
                // Given to the user, so the pipe cannot be turned away for its owner or for
                // missing rights; only its type is unusual.
                ASSERT_EQ(lchown(log.c_str(), kUser, kUser), 0);
            },
            true },
        { "a cache folder named by another user's link in a sticky folder",
            [](World& w) {
                const std::string link = w.sticky + "/victim-cache";
                // The sticky folder belongs to root and the link's target to the user, so the
                // owner of the link is the only foreign thing on this path.
                EXPECT_TRUE(LinkAs(w.home + "/Documents", link, kOther));
                return std::vector<std::pair<std::string, std::string>> { { "XDG_CACHE_HOME", link } };
            },
            022, 1,
            [](const World& w, const std::string& output) {
                EXPECT_EQ(ModeOf(w.home + "/Documents/KestrovaneGearhold"), 0u);
                EXPECT_TRUE(S_ISDIR(ModeOf(w.home + "/.cache/KestrovaneGearhold")));
                EXPECT_NE(output.find(w.sticky + "/victim-cache is a link of user nobody"), std::string::npos)
                    << output;
            } },
        { "a program-data folder named by another user's link in a sticky folder",
            [](World& w) {
                const std::string link = w.sticky + "/pd";
                EXPECT_TRUE(LinkAs(w.home + "/pd-real", link, kOther));
                return std::vector<std::pair<std::string, std::string>> { { "PROGRAMDATA", link } };
            },
            022, 1,
            [](const World& w, const std::string& output) {
                const std::string own = w.home + "/.local/share/KestrovaneGearhold";
                EXPECT_TRUE(WaitTrue([&] { return S_ISREG(ModeOf(own + "/Qlc31Cooler.db")); }, 60000));
                // The link leads to a real, writable folder of the user's, so nothing but the
                // program's own refusal keeps a product folder from appearing there.
                EXPECT_EQ(ModeOf(w.home + "/pd-real/KestrovaneGearhold"), 0u);
                EXPECT_NE(output.find(w.sticky + "/pd is a link of user nobody"), std::string::npos) << output;
            } },
        { "a program-data folder whose name another user swaps while the program starts",
            [](World& w) {
                const std::string name = w.sticky + "/pd";
                const std::string theirs = w.sticky + "/pd-theirs";
                EXPECT_TRUE(LinkAs(w.home + "/pd-real", name, kOther));
                EXPECT_TRUE(FolderAs(theirs, kOther, 0777));
                // Called only after both names exist, since the exchange needs the two. From here
                // on the name is now a link to the user's folder, now a folder of the other user.
                StartSwapping(w, name, theirs);
                return std::vector<std::pair<std::string, std::string>> { { "PROGRAMDATA", name } };
            },
            022, 1,
            [](const World& w, const std::string&) {
                // The printed reason depends on which of the two the program met, so this check
                // does not look at the text; the test still counts exactly one message.
                const std::string own = w.home + "/.local/share/KestrovaneGearhold";
                EXPECT_TRUE(WaitTrue([&] { return S_ISREG(ModeOf(own + "/Qlc31Cooler.db")); }, 60000));
                EXPECT_EQ(ModeOf(w.home + "/pd-real/KestrovaneGearhold"), 0u);
                NothingOfTheUsersIn(w.sticky);
            } },
        { "a home open to a shared group and no runtime folder",
            [](World& w) {
                // The expected message names this group "users", so group 100 must have that name
                // on the machine.
                EXPECT_EQ(chown(w.home.c_str(), kUser, 100), 0); // "users", no one's private group
                EXPECT_EQ(chmod(w.home.c_str(), 0775), 0);
                return std::vector<std::pair<std::string, std::string>> { { "XDG_RUNTIME_DIR", "" },
                    { "PROGRAMDATA", "" } };
            },
            022, 0,
            [](const World& w, const std::string& output) {
                // One message names the home and why, and what is off.
                EXPECT_EQ(Count(output, w.home), 1u) << output;
                EXPECT_NE(
                    output.find(w.home + " is writable by its group users: settings are not kept"), std::string::npos)
                    << output;
                EXPECT_EQ(output.find("No such file or directory"), std::string::npos) << output;
                // A space followed by "/KestrovaneGearhold" would be the product name joined to an
                // empty folder name, that is, a path at the root of the file system.
                EXPECT_EQ(output.find(" /KestrovaneGearhold"), std::string::npos) << output;
                EXPECT_NE(output.find("this start serves without looking for another instance"), std::string::npos)
                    << output;
            },
            false, false },
    };
    return rows;
}

class PlantedFolders : public ::testing::TestWithParam<size_t> { };

TEST_P(PlantedFolders, NothingPlantedIsFollowedAndTheProgramServes)
{
    // Changing owners and switching users both need root; otherwise the row is skipped rather than
    // failed.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to start the program as one user in folders of another";
    }
    const Row& row = Rows()[GetParam()];
    SCOPED_TRACE(row.what);
    // Declared first and so destroyed last: the program is ended and the kernel setting restored
    // before the tree is removed.
    World w;
    ASSERT_TRUE(w.ok) << w.root;
    const KernelLinkRuleOff kernelRuleOff;
    const auto env = row.plant(w);
    // The plant functions use EXPECT, which does not stop them. This keeps the program from being
    // started in a half-built world.
    ASSERT_FALSE(HasFailure());
    if (!kernelRuleOff.Off()) {
        for (const char* name : { "/victim-cache", "/pd" }) {
            if (S_ISLNK(ModeOf(w.sticky + name))) {
                RuleRefusesTheLink(w.sticky + name);
            }
        }
    }
    // Taken after planting, so the row's own changes to the home count as the expected state.
    std::map<std::string, std::string> before;
    Listing(w.home, before);
    std::map<std::string, std::string> documentsBefore;
    Listing(w.home + "/Documents", documentsBefore);

    DevsimProcess sim;
    // The simulator is started from this root process while the program talks to it as kUser, so
    // what it creates must keep all the permission bits it asks for. The old umask is back before
    // the assertion can leave the test.
    const mode_t saved = umask(0);
    const bool simStarted = sim.Start(w.sim, { "--mouse" });
    umask(saved);
    ASSERT_TRUE(simStarted);

    const std::string output = w.root + "/output.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened while still root, because kUser cannot create files in the world's root folder.
        // The program inherits the open descriptors.
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        // Clears what the tester's own session would pass on, so that a row sees only what it sets
        // and the program reaches no real display or message bus.
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "LD_PRELOAD",
                 "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS" }) {
            unsetenv(name);
        }
        setenv("HOME", w.home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (w.home + "/run").c_str(), 1);
        setenv("PROGRAMDATA", (w.home + "/pd").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("KESTROVANE_DEVSIM", w.sim.c_str(), 1);
        setenv("KG_AGENT_PORT", "1", 1); // no agent link anywhere real
        // Applied after the defaults above, so that a row can replace or unset any of them; an
        // empty PROGRAMDATA takes away the default folder in the home.
        for (const auto& [name, value] : env) {
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        // Same order as in StartSwapping: the user changes last, since the group calls need root.
        if (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0) {
            _exit(125);
        }
        // The runtime and program-data folders the user keeps (made as the user).
        mkdir((w.home + "/run").c_str(), 0700);
        mkdir((w.home + "/pd").c_str(), 0700);
        umask(row.umask);
        if (chdir(w.home.c_str()) != 0) {
            _exit(126);
        }
        const std::string program = w.prog + "/KestrovaneGearhold";
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Ends the program and whatever it started, whatever the checks found.
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            // A result of 0 means the program still runs and has to be killed and collected.
            // Otherwise this call has just collected it, or it was collected before.
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            // Reaches helpers the program started, which are not children of this test. It kills
            // every process of kUser on the machine, so two of these starts must not run at the
            // same time.
            for (const pid_t left : ProcessesOf(kUser)) {
                kill(left, SIGKILL);
            }
        }
    } reaper { pid };
    int status = 0;
    // Returns 0 while the program lives. The first call after its end collects it and fills in
    // status; later calls return -1 and leave status alone, so it can be read once this has given
    // false.
    const auto running = [&] { return waitpid(pid, &status, WNOHANG) == 0; };
    const auto mouseOutputs = [&sim] {
        const std::string reply = sim.Control("mouse outputs");
        const size_t space = reply.find_last_of(' ');
        // Takes the number after the last space of a reply that begins with "ok": "ok 12" gives
        // 12. A refusal or a reply without a space counts as 0, so polling simply goes on.
        return reply.rfind("ok", 0) == 0 && space != std::string::npos ? atoll(reply.c_str() + space + 1) : 0LL;
    };
    // The process number ties the line to this start, so the same words logged by another process
    // do not count.
    const std::string serving = "[" + std::to_string(pid) + "] main: entering the event loop";
    const auto serves = [&] { return row.logs ? w.Log().find(serving) != std::string::npos : mouseOutputs() > 0; };
    // Also stops when the program has ended, so an early failure is reported at once instead of
    // after two minutes.
    ASSERT_TRUE(WaitTrue([&] { return serves() || !running(); }, 120000));
    const std::string log = w.Log();
    // Prints at most the last 12000 characters of the log: of 15000, those from position 3000 on.
    ASSERT_TRUE(running()) << ReadAll(output) << "...\n" << log.substr(log.size() > 12000 ? log.size() - 12000 : 0);
    reaper.pid = pid;

    // It talks to the simulated mouse.
    EXPECT_TRUE(WaitTrue([&] { return mouseOutputs() > 0; }, 60000))
        << sim.Control("mouse outputs") << "\n"
        << ReadAll(output) << "...\n"
        << w.Log().substr(w.Log().size() > 12000 ? w.Log().size() - 12000 : 0);
    // Runs while the program is still alive; the row with the pipe relies on this to change the
    // log folder under it.
    row.check(w, ReadAll(output));

    if (row.crash) {
        // The report is written and the program ends with its own signal,
        // within the few seconds its report is given (here with room for a
        // busy machine); before, the copy of the pipe waited for good.
        kill(pid, SIGSEGV);
        EXPECT_TRUE(WaitTrue([&] { return !running(); }, 30000));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << ReadAll(output);
        std::map<std::string, std::string> reports;
        // Looks for the report in the default state folder; any path containing crash.txt will do,
        // whatever the folder around it is called.
        Listing(w.home + "/.local/state/KestrovaneGearhold/CrashReports", reports);
        bool report = false;
        for (const auto& [path, line] : reports) {
            report = report || path.find("crash.txt") != std::string::npos;
        }
        EXPECT_TRUE(report);
    } else {
        kill(pid, SIGTERM);
        EXPECT_TRUE(WaitTrue([&] { return !running(); }, 60000));
        // An exit status of 0 shows that the program handled SIGTERM and quit in order; the
        // signal's default action would show as an end by signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << ReadAll(output);
    }
    // The program has normally been collected by now and its number may be given to another
    // process, so the Reaper must not use it again. It still sweeps up what is left of kUser.
    reaper.pid = -1;
    sim.Stop();

    // What it passed over it said once, on standard error and in the log.
    const std::string said = ReadAll(output);
    EXPECT_EQ(Count(said, " is not used: "), static_cast<size_t>(row.passedOver)) << said;
    // In the row without a log this compares 0 with 0.
    EXPECT_EQ(Count(w.Log(), " is not used: "), static_cast<size_t>(row.passedOver));
    // Nothing was made among the user's documents.
    std::map<std::string, std::string> documentsAfter;
    Listing(w.home + "/Documents", documentsAfter);
    // Stricter than the comparison below: the two maps must be equal, so a new name among the
    // documents fails as well.
    EXPECT_EQ(documentsAfter, documentsBefore);
    // The user's files that were there are as they were (the program's own
    // log, data and cache folders aside: rotating its logs is its business).
    std::map<std::string, std::string> after;
    Listing(w.home, after);
    // Goes through the old entries only. New files in the home are allowed, while one that is gone
    // or has another owner, mode, inode, link count or content is reported.
    for (const auto& [path, line] : before) {
        if (path.find("/KestrovaneGearhold/Logs/") != std::string::npos) {
            continue;
        }
        const auto found = after.find(path);
        EXPECT_TRUE(found != after.end() && found->second == line) << "changed: " << path;
    }
}

// The range follows the size of the table, so a row added there becomes a test without a change
// here.
INSTANTIATE_TEST_SUITE_P(Rows, PlantedFolders, ::testing::Range<size_t>(0, Rows().size()));

} // namespace
