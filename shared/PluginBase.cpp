#include "PluginBase.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "AppFolder.h"

namespace {

constexpr const char* kFolderPattern = "*.*;";
constexpr int kOpenAttempts = 5;
constexpr auto kOpenRetryDelay = std::chrono::milliseconds(250);

}  // namespace

CPluginBase::CPluginBase(int slot)
    : m_slot(slot),
      m_slotIndex(slot == 0x1000   ? 1
                  : slot == 0x2000 ? 2
                                   : 0) {
    m_sectionName = "Plugin_" + std::to_string(m_slotIndex + 1);
    m_configFolder = GetAppFolder() + "/Plugins";
    mkdir(m_configFolder.c_str(), 0755);  // already there most of the time
}

CPluginBase::~CPluginBase() = default;

std::string CPluginBase::ConfigurationPath(const std::string& name) const {
    return m_configFolder + "/" + name + "_" + m_sectionName + ".cfg";
}

int CPluginBase::SetSource(const char* source) {
    m_source = source != nullptr ? source : "";
    if (m_source.empty() || m_source.back() != ';')
        m_source += ';';
    m_files.clear();

    const size_t pattern = m_source.find(kFolderPattern);
    if (pattern == std::string::npos) {
        m_folderMode = false;
        size_t begin = 0;
        for (size_t end; (end = m_source.find(';', begin)) != std::string::npos; begin = end + 1) {
            if (end == begin)
                break;  // an empty element ends the list
            RegisterFile(m_source.substr(begin, end - begin));
        }
    } else {
        m_folderMode = true;
        m_folderPrefix = m_source;
        m_folderPrefix.erase(pattern, std::char_traits<char>::length(kFolderPattern));
        RescanFolder();
    }
    return 1;
}

void CPluginBase::RegisterFile(const std::string& path) {
    auto cached = m_cache.find(path);
    SourceFile* entry;
    if (cached != m_cache.end()) {
        entry = cached->second.get();
    } else {
        CheckFile(path);
        auto created = std::make_unique<SourceFile>();
        created->path = path;
        int reserved = 0;
        ReadFileHeader(*created, &reserved);
        entry = created.get();
        m_cache.emplace(path, std::move(created));
    }
    m_files.emplace(entry->startTime, entry);  // a start time already listed stays
}

void CPluginBase::RescanFolder() {
    DIR* folder = opendir(m_folderPrefix.empty() ? "." : m_folderPrefix.c_str());
    if (folder == nullptr)
        throw CPluginException(2, kCannotSearchFolder);
    // Each name with whether the directory entry already says it is a plain
    // file: the folder is rescanned at every request, so the stat that tells
    // a folder from a file is spared where the entry's type answers it.
    std::vector<std::pair<std::string, bool>> names;
    while (const dirent* item = readdir(folder)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name, item->d_type == DT_REG);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());  // the same source whatever the folder's order

    m_files.clear();
    for (const auto& [name, plainFile] : names) {
        const std::string path = m_folderPrefix + name;
        struct stat info {};
        if (!plainFile && (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)))
            continue;
        try {
            RegisterFile(path);
        } catch (const CCoreException&) {
            // Not a source file of this plugin: the folder may hold others.
        }
    }
}

int CPluginBase::GetTimeRange(uint32_t* first, uint32_t* last) {
    if (m_files.empty())
        throw CPluginException(1, kCannotOpenSource);
    if (m_folderMode)
        RescanFolder();
    if (m_files.empty())
        throw CPluginException(1, kCannotOpenSource);
    int reserved = 0;
    SourceFile& head = *m_files.begin()->second;
    ReadFileHeader(head, &reserved);
    *first = head.startTime;
    SourceFile& tail = *m_files.rbegin()->second;
    if (&tail != &head)
        ReadFileHeader(tail, &reserved);
    *last = tail.endTime;
    return 1;
}

int CPluginBase::GetRecords(uint32_t start, uint32_t end, CData** records) {
    if (m_files.empty())
        throw CPluginException(1, kCannotOpenSource);
    m_records.Clear();
    m_records.SetTimeBase(m_slotIndex);
    if (m_folderMode)
        RescanFolder();
    int reserved = 0;
    for (auto& item : m_files) {
        SourceFile& entry = *item.second;
        ReadFileHeader(entry, &reserved);
        if (entry.endTime >= start && end >= entry.startTime)
            ReadFile(entry, start, end, &m_records);
    }
    EndRead();
    *records = &m_records;
    return 1;
}

std::unique_ptr<CSourceStream> CPluginBase::OpenSourceFile(const std::string& path) {
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        if (FILE* file = std::fopen(path.c_str(), "rb"))
            return std::make_unique<CSourceStream>(file);
        if (attempt < kOpenAttempts)
            std::this_thread::sleep_for(kOpenRetryDelay);
    }
    throw CPluginException(1, kCannotOpenSource);
}

int64_t CPluginBase::ModificationTime(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}
