// Feeds arbitrary bytes to the settings reader as config.cfg: every input
// must be read without a crash, a hang or a huge allocation, and once the
// settings are written in the current layout, reading and writing them again
// gives the same file. (The first write is not compared: a file of the first
// layout keeps its stylesheet and template names as written, and they are
// completed to full paths when the current layout is read.)
//
// The new-version check is the one network read of the settings; a fuzzed
// file may name any address, so this program answers every address itself
// as an unreachable server would.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "NBOptions.h"
#include "VersionCheck.h"

bool FetchFirstLine(const std::string&, std::string*) { return false; }

namespace {

std::string g_folder;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads config.cfg of the folder into fresh settings and writes them back
// whole; the file's text afterwards.
std::string ReadAndWrite() {
    CNBOptions options(CNBOptions::Folders{g_folder, g_folder + "Stylesheets/",
                                           g_folder + "Templates/"});
    options.ReadSettings(false);
    if (!options.WriteSettings(true)) {
        std::fprintf(stderr, "the settings could not be written to %s\n", g_folder.c_str());
        std::abort();
    }
    return ReadFile(g_folder + "config.cfg");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/nb-settings-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    g_folder = std::string(pattern) + "/";
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFile(g_folder + "config.cfg", data, size);
    ReadAndWrite();
    const std::string first = ReadAndWrite();
    const std::string second = ReadAndWrite();
    if (first != second) {
        std::fprintf(stderr, "written settings changed when read again:\n--- first\n%s\n--- second\n%s\n",
                     first.c_str(), second.c_str());
        std::abort();
    }
    return 0;
}
