#pragma once

// The log writers' folders, held open. A writer opens its log folder once and
// keeps the descriptor: new files, the trim to the folder's cap and the age
// clean-up all go through it (openat, unlinkat), so a folder swapped for a
// link while the program runs (by another user who can write the folder above)
// leads nothing elsewhere. Plain POSIX, no Qt: used by the trace log's writer,
// the mouse library, the host metrics library and the program's retention.

#include <cstdint>
#include <string>
#include <vector>

namespace kglogfolder {

// Opens path as a private folder of the user (kguserdirs::OpenPrivateFolder():
// not a link, the user's, narrowed to 0700), its last level made 0700 first
// when missing. Returns the descriptor (close it), or -1 with errno set and,
// when given, why filled with the path and the reason.
int OpenFolder(const std::string& path, std::string* why = nullptr);

// The same for the folder name directly in the held folder dirFd, made there
// with mkdirat when missing.
int OpenSubfolder(int dirFd, const std::string& name);

// Opens the file name in the held folder dirFd for appending, created 0600
// when missing (exclusive: only a new one). Never through a link, never a
// pipe or a device: the file must be a plain file of the user. Its mode is set
// to 0600 whatever the umask or an earlier mode. -1 with errno set otherwise.
int OpenLogFile(int dirFd, const std::string& name, bool exclusive = false);

// Removes plain files of the user directly in the held folder dirFd and in
// its direct subfolders (links, other users' files and deeper levels are
// neither counted nor removed), oldest modified first, until the rest holds
// at most capBytes. Returns how many bytes were removed, -1 for a bad dirFd.
int64_t TrimFolderAt(int dirFd, int64_t capBytes);

// Deletes the plain files of the user directly in the held folder dirFd last
// modified before beforeMs (milliseconds since the epoch) whose names end in
// suffix (any name when empty); links and subfolders are left alone. Names
// that could not be deleted are added to failed. Returns how many were
// deleted, or -1 with errno set when the folder cannot be listed.
int DeleteOlderAt(int dirFd, int64_t beforeMs, std::vector<std::string>& failed, const std::string& suffix = {});

// Why the user's trace-log folder ("<state folder>/KestrovaneGearhold/Logs")
// cannot be had, "<real path>: <reason>"; empty when it can.
std::string TraceLogFolderProblem();

} // namespace kglogfolder
