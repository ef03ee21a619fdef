#pragma once

// Per-user folders shared by the log and crash-report writers.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct stat;

namespace kguserdirs {

// The user's base folders. A folder counts as the user's own only when it is
// the user's, and it and every folder above it belong to the user or root and
// cannot be written by anyone else: a sticky folder above it (such as /tmp)
// and a group that is the user's own private group are the exceptions. A link
// on the way is followed only when the folder it sits in passed that check
// and, where others may write in that folder, when the link is the user's,
// root's or the folder owner's (the kernel's rule for sticky folders, kept
// whatever fs.protected_symlinks says). Each base folder is then taken as the
// folder its walk resolved, never as the name the variable wrote.

// The name only: $XDG_STATE_HOME when it is an absolute path, else
// "<home>/.local/state"; empty when neither is known (home empty). Nothing
// is checked.
std::string StateFolderUnder(const std::string& home);

// The user's state folder: $XDG_STATE_HOME when it names a folder of the
// user's own, else "$HOME/.local/state" when that is one; missing levels are
// made 0700. Empty, with errno set, when neither can be had. A variable that
// is passed over is told once (FolderNotes()).
std::string UserStateFolder();

// The name only, as StateFolderUnder(): $XDG_CACHE_HOME or "<home>/.cache".
std::string CacheFolderUnder(const std::string& home);

// The user's cache folder, chosen and made as UserStateFolder().
std::string UserCacheFolder();

// The name only, as StateFolderUnder(): $XDG_CONFIG_HOME or "<home>/.config".
std::string ConfigFolderUnder(const std::string& home);

// The user's configuration folder, chosen and made as UserStateFolder().
std::string UserConfigFolder();

// The user's data folder ($XDG_DATA_HOME, else "$HOME/.local/share"), chosen
// and made as UserStateFolder().
std::string UserDataFolder();

// $XDG_RUNTIME_DIR when it names a folder of the user's own with mode 0700
// (the rule above, and nothing for group or others); else empty, the
// variable told once when it was set.
std::string UserRuntimeFolder();

// What the accounts database says of a group, for GroupIsPrivate().
struct GroupFacts {
    std::string userName; // the user's account name
    std::string groupName;
    gid_t gid = 0;
    bool primary = false; // it is the user's primary group
    std::vector<std::string> members; // listed as its members
    int otherPrimaryAccounts = 0; // other accounts whose primary group it is
};

// True when the group is the user's own private group, as Debian makes one
// for each user: the user's primary group, of the user's name, listing no one
// else, and no other account's primary group.
bool GroupIsPrivate(const GroupFacts& facts);

// Walks path (absolute) by the rule above from "/", each level checked
// before the next is opened below it; with create, missing levels are made
// 0700 whatever the umask. Returns the last level's descriptor (close it),
// with resolved set to the path the walk took, or -1 with errno set and why
// naming the folder or link at fault and the reason.
int OpenOwnFolder(const std::string& path, bool create, std::string* resolved, std::string* why);

// 0 when path (absolute) is a folder of the user's own by the rule above;
// else an errno, with why naming the folder at fault and the reason.
int OwnFolderError(const std::string& path, std::string* why = nullptr);

// Makes the missing levels of path with mode 0700 (whatever the umask), each
// below a level that passed the rule, and requires path to pass it. Returns
// the path with links resolved, or empty with errno set and why filled.
std::string MakeOwnFolder(const std::string& path, std::string* why = nullptr);

// The folder above the program's data folder: $PROGRAMDATA when it names a
// folder of the user's own (resolved by its walk; never made), else
// UserDataFolder(). A $PROGRAMDATA passed over is told once.
std::string ProgramDataFolder();

// What was said of variables passed over, one line each, in the order said
// (each also went to standard error when it was first found). The trace log
// writes them when it starts.
std::vector<std::string> FolderNotes();

// Why the default of a base folder (named by its variable, for example
// "XDG_STATE_HOME") could not be had when it was last asked for, naming the
// folder at fault ("/home/u is writable by its group users"); empty when it
// could, or was never asked for.
std::string DefaultFolderProblem(const char* variable);

// True in a library whose host program settled the environment
// (SettleEnvironment()): the host tells the user what the folders lack, and
// the library says nothing more of them.
bool FolderProblemsToldByHost();

// Run first in each program: every XDG variable and PROGRAMDATA that names a
// folder of the user's own is set to the folder its walk resolved; one that
// names no such folder is dropped (told once), so the program, its libraries,
// Qt and the programs it starts use the defaults under $HOME. A default that
// cannot be had either is told in one line for each reason, naming the folder
// at fault and what is off in this run; the libraries the program loads
// leave that telling to it. With privateRuntime and no usable
// XDG_RUNTIME_DIR, sets it to the suite's own runtime folder
// (InstanceFolder()), so that Qt neither warns nor makes a folder in the
// shared temporary folder.
void SettleEnvironment(bool privateRuntime);

// The program's settings folder of this user, "KestrovaneGearhold" in
// UserConfigFolder() (no trailing "/"), where the ini files and the settings
// database live; empty when no configuration folder is known. Names the folder
// only; MakePrivateFolders() makes and checks it.
std::string ConfigFolder();

// Creates every missing level of path with mode 0700 (whatever the umask);
// levels that already exist are left as they are. Makes no check of the
// result.
bool MakeFolderLevels(const std::string& path);

// True when path itself (not followed if a link) is a folder owned by the
// effective user.
bool IsOwnFolder(const std::string& path);

// Opens path, never following a link (trailing "/" ignored), as a folder owned by the effective user,
// and narrows its mode to the owner's bits (0700 at most) when it grants group
// or others anything. Returns the descriptor (close it), or -1 with errno set:
// ELOOP or ENOTDIR for a link or a non-folder, EPERM for another owner, ENOENT
// for a missing folder.
int OpenPrivateFolder(const std::string& path);

// The same for the folder name in the open folder at (AT_FDCWD: name is a
// path, taken as it stands).
int OpenPrivateFolderAt(int at, const std::string& name);

// Creates path (only the last level) with mode 0700 (whatever the umask)
// when missing, then requires OpenPrivateFolder() to accept it.
bool MakePrivateFolder(const std::string& path);

// The same for the folder name in the open folder at; returns its descriptor
// (close it), or -1 with errno set as OpenPrivateFolder().
int MakePrivateFolderAt(int at, const std::string& name);

// Creates every missing level with mode 0700, then requires
// OpenPrivateFolder() to accept the last one.
bool MakePrivateFolders(const std::string& path);

// The suite's own folder in the user's state folder,
// "<state folder>/KestrovaneGearhold": its logs and crash reports live there.
// The state folder (UserStateFolder(); missing levels made 0700) is taken as
// the real absolute path its walk resolved, so the name stays what it was
// checked as. The "KestrovaneGearhold" level is made 0700 when
// missing and must pass OpenPrivateFolder(): this user's, not a link, narrowed
// to 0700. Empty, with errno set, when no home folder is known or a check
// fails (told once, with what is off). Nothing here is in the shared
// temporary folder, so no other user can take the name first.
std::string StateFolder();

// The user's trace-log folder, "Logs" in StateFolder(), made and checked as
// that one is: where the program, its libraries and its service keep their
// logs (Pointerwire's in its folder "Pointerwire" there). Empty, with errno
// set, when either level cannot be used.
std::string TraceLogFolder();

// The most the trace-log folder holds, its direct subfolders included; the
// writers remove the oldest files beyond it (kglogfolder::TrimFolderAt()).
constexpr int64_t kLogFolderCapBytes = 64LL * 1024 * 1024;

// A place passed over as the instance folder, and why: an errno (ELOOP or
// ENOTDIR for a link or a non-folder, EPERM for another owner or a mode that
// lets group or others in, or that of a failed creation).
struct PassedOverFolder {
    std::string path;
    int error = 0;
};

// The folder of this user for the programs' single-instance sockets, the
// same for every program of the suite: UserRuntimeFolder() when there is one,
// else "KestrovaneGearhold/run" in the user's cache folder (UserCacheFolder();
// the "KestrovaneGearhold" level as by MakePrivateFolders()). The folder must be
// this user's, not a link, and grant group and others nothing; one that is
// not is passed over (added to passedOver) for the next place: after "run"
// come "run-2" up to "run-8". Nothing in the shared temporary folder is used,
// so no other user can take the name first. Empty, with errno set, when no
// place can be used (no home folder, or a "KestrovaneGearhold" level that is
// not this user's).
std::string InstanceFolder(std::vector<PassedOverFolder>* passedOver = nullptr);

// The folder of this user for the programs' single-instance locks, one place
// whatever XDG_RUNTIME_DIR says and whichever instance folder was taken:
// "KestrovaneGearhold" in the user's cache folder (UserCacheFolder()), made
// as by MakePrivateFolders(); without one, UserRuntimeFolder(). Empty, with
// errno set, when neither can be had.
std::string InstanceLockFolder();

// Opens path for reading only when it is a plain file: looked at first
// without opening it (a pipe, a device or a socket is never opened), then
// opened with O_NONBLOCK (and O_NOFOLLOW unless followLinks) and checked again
// with fstat as the same plain file. followLinks is for files a user may
// keep as a link to a file of theirs (settings); the link's target must then
// be a plain file. Returns the descriptor (close it), with info filled when
// given, or -1 with errno set: ENOENT for a missing file, ELOOP for a link
// (not followed), EISDIR for a folder, ENXIO for anything else that is not a
// plain file (a pipe, a socket, a device), or that of the failed look or open.
int OpenPlainFile(const std::string& path, bool followLinks, struct stat* info = nullptr);

// Reads a plain file opened as by OpenPlainFile() whole into bytes, holding
// at most cap bytes: false with errno EFBIG when it holds more (nothing more
// is read), or with the errno of the open or of a failed read.
bool ReadPlainFile(const std::string& path, size_t cap, std::string& bytes, bool followLinks);

// Local date and hour of when, "yyyy-MM-dd_hh", as used in log file names.
std::string LocalHourStamp(std::time_t when);

// Writes all size bytes of data to fd, again after an interrupted or partial
// write. False when a write fails (errno set) or takes nothing. Only write(2):
// usable from a signal handler.
bool WriteAll(int fd, const char* data, size_t size);

} // namespace kguserdirs
