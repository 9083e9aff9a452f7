// Folder exports: a local folder mirrored to a folder on the FTP server or
// to another local folder, file by file, sending only the files that are new
// or whose last-write time changed since they were last sent. What was sent
// is remembered in a synchronisation log, one per pair of folders, in the
// home's Sync folder: "<hash>.log", one line per file, "<full local
// path>\t<stamp>\r\n", in ascending order of path.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>

class CFTP;

// The hash naming a synchronisation log: h = (h XOR c) << 1 over the
// characters as signed bytes in 32-bit arithmetic, then its absolute value
// (the one value without one, -2^31, stays as it is).
int32_t SyncHash(const std::string& text);
// "<hash of localDirectory + remoteDirectory>.log".
std::string SyncLogName(const std::string& localDirectory, const std::string& remoteDirectory);
// A file's stamp: its last-write time broken down in UTC, and those fields
// read back as a local time.
int32_t SyncStamp(time_t lastWrite);

using SyncStamps = std::map<std::string, int32_t>;

// Reads the log (a missing one is created empty). False when it can neither
// be read nor created.
bool ReadSyncLog(const std::string& path, SyncStamps* stamps);
// The log's text for `stamps`.
std::string SyncLogText(const SyncStamps& stamps);

// A folder as the settings give it: "\\" read as "/", ending with "/".
std::string NormaliseLocalFolder(const std::string& folder);
// A target folder: a local one like NormaliseLocalFolder; a server one ends
// with "/" unless empty (the login folder).
std::string NormaliseTargetFolder(const std::string& folder);

// What a folder export tells its service while it runs.
struct FolderSyncHooks {
    std::function<bool()> connect;  // connects to the server when needed
    std::function<void(const std::string& name)> fileBegins;
    std::function<void(int percent)> progress;
    std::function<void(const std::string& line)> log;
    std::function<bool()> stopped;
    // A file that arrived at its target (remote or local path).
    std::function<void(const std::string& target)> fileSent;
};

// One folder export from `localDirectory` to `remoteDirectory` (both
// normalised; a remote folder that is a local path is written locally),
// remembering in `syncLogPath`. Files named Database.bin, hidden files (a
// name starting with ".") and hidden folders are left out; symbolic links to
// folders are not followed. False with `error` set when the export fails.
bool RunFolderExport(CFTP& ftp, const std::string& localDirectory,
                     const std::string& remoteDirectory, const std::string& syncLogPath,
                     const FolderSyncHooks& hooks, std::string* error);
