// The statistics pages as HTML: an XML file of the statistics folder
// transformed with the XSL file its xml-stylesheet instruction names, on the
// program's side (libxslt), for readers whose browser no longer applies XSL.
// Used by the HTTP server for "/statistics/"; an export that puts an HTML
// copy beside each XML file can call it the same way.
#pragma once

#include <string>

// Transforms `xmlPath` with its stylesheet. The stylesheet must lie inside
// `rootFolder` (the statistics folder); the transformation reads no network
// resource and writes no file. Safe to call from several threads at once.
// False with a reason in `error` when the file, its stylesheet or the
// transformation fails. `stylesheetPath`, when given, receives the path of
// the stylesheet used.
bool TransformStatisticsXml(const std::string& xmlPath, const std::string& rootFolder,
                            std::string* html, std::string* error,
                            std::string* stylesheetPath = nullptr);

// The canonical form of `path` when it names a regular file inside
// `folder` (symbolic links resolved on both sides); empty otherwise.
std::string FileInsideFolder(const std::string& path, const std::string& folder);
