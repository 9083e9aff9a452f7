#include "StatsDataFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace stats {

namespace fs = std::filesystem;

std::vector<std::string> InstallStatisticsDataFiles(const std::string& sourceFolder,
                                                    const std::string& outputFolder,
                                                    std::vector<std::string>* errors) {
    std::vector<std::string> copied;
    auto fail = [errors](const std::string& message) {
        if (errors != nullptr)
            errors->push_back(message);
    };
    std::error_code ec;
    if (!fs::is_directory(sourceFolder, ec)) {
        fail("The statistics data folder " + sourceFolder +
             " is missing: reinstall the program to get the statistics pages' stylesheets.");
        return copied;
    }
    fs::create_directories(outputFolder, ec);
    if (ec) {
        fail("Cannot create the statistics folder " + outputFolder + ": " + ec.message() +
             ". Choose a folder you can write to in the options.");
        return copied;
    }
    // Advanced with an error code: a folder that fails while it is read ends
    // the loop with a message instead of an exception.
    for (fs::directory_iterator it(sourceFolder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code fileError;
        if (!entry.is_regular_file(fileError))
            continue;
        const std::string name = entry.path().filename().string();
        const fs::path target = fs::path(outputFolder) / name;
        if (fs::exists(target, fileError))
            continue;
        if (fs::copy_file(entry.path(), target, fileError)) {
            copied.push_back(name);
        } else {
            fail("Cannot copy " + entry.path().string() + " to " + target.string() + ": " +
                 fileError.message());
        }
    }
    if (ec)
        fail("Cannot read the statistics data folder " + sourceFolder + ": " + ec.message());
    std::sort(copied.begin(), copied.end());
    return copied;
}

}  // namespace stats
