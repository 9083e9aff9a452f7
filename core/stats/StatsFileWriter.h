// Writing the published statistics files: the text is kept with "\n" line
// ends while it is built and written with CR LF, as single-byte text.
#pragma once

#include <string>

namespace stats {

// Writes `text` to folder + relativePath, creating the missing folders of the
// path from the top down and replacing any existing file. Every "\n" becomes
// CR LF. A "\\" in the relative path separates folders too. Returns false,
// writing nothing, when the file cannot be created: the caller goes on with
// its other files.
bool WriteStatsFile(const std::string& folder, const std::string& relativePath,
                    const std::string& text);

// The text with every "\n" turned into CR LF (a CR LF already there stays).
std::string WithCrLf(const std::string& text);

}  // namespace stats
