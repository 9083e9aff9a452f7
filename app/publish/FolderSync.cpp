#include "FolderSync.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "FtpClient.h"
#include "FtpService.h"

namespace {

// One file of the local folder, in walk order.
struct LocalFile {
    std::string path;      // full local path, the key of the log
    std::string relative;  // below the exported folder
    int32_t stamp = 0;
};

// Names a line of the log cannot hold.
bool HasLineBreak(const std::string& name) {
    return name.find_first_of("\t\r\n") != std::string::npos;
}

// The folder's files, each folder's entries in name order, subfolders walked
// where they come. False when the top folder cannot be read.
bool ListFiles(const std::string& folder, const std::string& relative,
               std::vector<LocalFile>* files, const FolderSyncHooks& hooks) {
    DIR* dir = opendir((folder + relative).c_str());
    if (dir == nullptr) {
        if (relative.empty())
            return false;
        if (hooks.log)
            hooks.log("Unable to search in directory " + folder + relative + " (" +
                      std::strerror(errno) + "): skipped.");
        return true;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (hooks.stopped && hooks.stopped())
            break;
        if (name.empty() || name[0] == '.' || strcasecmp(name.c_str(), "Database.bin") == 0 ||
            HasLineBreak(name))
            continue;
        const std::string path = folder + relative + name;
        struct stat link {};
        if (lstat(path.c_str(), &link) != 0)
            continue;
        if (S_ISDIR(link.st_mode)) {
            ListFiles(folder, relative + name + "/", files, hooks);
            continue;
        }
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;  // a link to a folder, a device, a pipe...
        files->push_back({path, relative + name, SyncStamp(st.st_mtime)});
    }
    return true;
}

bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

}  // namespace

int32_t SyncHash(const std::string& text) {
    uint32_t h = 0;
    for (char c : text) {
        const int32_t value = static_cast<signed char>(c);
        h = (h ^ static_cast<uint32_t>(value)) << 1;
    }
    const auto signedHash = static_cast<int32_t>(h);
    return signedHash < 0 && signedHash != INT32_MIN ? -signedHash : signedHash;
}

std::string SyncLogName(const std::string& localDirectory, const std::string& remoteDirectory) {
    return std::to_string(SyncHash(localDirectory + remoteDirectory)) + ".log";
}

int32_t SyncStamp(time_t lastWrite) {
    struct tm parts {};
    gmtime_r(&lastWrite, &parts);
    parts.tm_isdst = -1;
    return static_cast<int32_t>(mktime(&parts));
}

bool ReadSyncLog(const std::string& path, SyncStamps* stamps) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::ofstream create(path, std::ios::binary | std::ios::app);
        return static_cast<bool>(create);
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        (*stamps)[line.substr(0, tab)] =
            static_cast<int32_t>(std::strtol(line.c_str() + tab + 1, nullptr, 10));
    }
    return true;
}

std::string SyncLogText(const SyncStamps& stamps) {
    std::string text;
    for (const auto& [path, stamp] : stamps)
        text += path + "\t" + std::to_string(stamp) + "\r\n";
    return text;
}

std::string NormaliseLocalFolder(const std::string& folder) {
    std::string result = folder;
    std::replace(result.begin(), result.end(), '\\', '/');
    if (result.empty() || result.back() != '/')
        result += '/';
    return result;
}

std::string NormaliseTargetFolder(const std::string& folder) {
    if (IsLocalTarget(folder))
        return NormaliseLocalFolder(folder);
    if (folder.empty())
        return folder;
    return NormaliseLocalFolder(folder);
}

bool RunFolderExport(CFTP& ftp, const std::string& localDirectory,
                     const std::string& remoteDirectory, const std::string& syncLogPath,
                     const FolderSyncHooks& hooks, std::string* error) {
    const auto stopped = [&] { return hooks.stopped && hooks.stopped(); };
    SyncStamps stamps;
    if (!ReadSyncLog(syncLogPath, &stamps)) {
        *error = "Unable to open synchronization file.";
        return false;
    }
    std::vector<LocalFile> files;
    if (!ListFiles(localDirectory, std::string(), &files, hooks)) {
        *error = "Unable to search in directory.";
        return false;
    }
    std::vector<const LocalFile*> changed;
    for (const LocalFile& file : files) {
        const auto known = stamps.find(file.path);
        if (known == stamps.end() || known->second != file.stamp)
            changed.push_back(&file);
    }

    const bool local = IsLocalTarget(remoteDirectory);
    if (!changed.empty() && !local && hooks.connect && !hooks.connect()) {
        *error = ftp.GetError();
        return false;
    }
    size_t done = 0;
    for (const LocalFile* file : changed) {
        if (stopped())
            break;
        const std::string name = file->relative.substr(file->relative.rfind('/') + 1);
        if (hooks.fileBegins)
            hooks.fileBegins(name);
        const std::string target = remoteDirectory + file->relative;
        bool sent = false;
        if (local) {
            // A copy that fails is logged and tried again at the next run
            // (its stamp is not stored).
            if (!MakeFolders(target)) {
                if (hooks.log)
                    hooks.log("Unable to create the folder of " + target + ". " +
                              std::strerror(errno) + ".");
            } else if (ftp.CopyLocalFile(file->path, target)) {
                sent = true;
            } else if (!stopped() && hooks.log) {
                hooks.log("Unable to copy file " + file->path + ". " + ftp.GetError());
            }
        } else {
            sent = ftp.UploadFile(file->path, target);
            if (!sent) {
                if (stopped())
                    break;
                *error = "Unable to send file " + file->path + ". Error " +
                         std::to_string(ftp.GetErrorCode()) + ". " + ftp.GetError();
                // The files that arrived are remembered, so that the next
                // run sends only the others.
                const std::string text = SyncLogText(stamps);
                ftp.WriteLocalFile(text.data(), text.size(), syncLogPath);
                return false;
            }
        }
        if (sent && hooks.fileSent)
            hooks.fileSent(target);
        ++done;
        if (hooks.progress)
            hooks.progress(static_cast<int>(done * 100 / changed.size()));
        if (sent)
            stamps[file->path] = file->stamp;
    }

    // Written whole through a temporary file, so that a crash never leaves a
    // half log (which would send every file again).
    const std::string text = SyncLogText(stamps);
    if (!ftp.WriteLocalFile(text.data(), text.size(), syncLogPath)) {
        *error = "Unable to open synchronization file. " + ftp.GetError();
        return false;
    }
    return true;
}
