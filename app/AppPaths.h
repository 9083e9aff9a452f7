// Where the program finds its files. Two folders matter:
// - the home (the application folder): what the user owns or changes —
//   config.cfg, Logs, Sync, Statistics, Database.bin, the plugins' settings;
// - the shipped folder: what comes with the program — the core library, the
//   plugins, stylesheets, templates, pictures, XSL files and the strings.
// A shipped file is looked up in the home first, so that a user can replace
// one file without touching the installation.
#pragma once

#include <string>

struct AppPaths {
    std::string home;     // ends with "/"
    std::string shipped;  // ends with "/"

    // Home + name.
    std::string InHome(const std::string& name) const { return home + name; }
    // Home + name when that exists, otherwise shipped + name.
    std::string Find(const std::string& name) const;
    // A shipped folder ("Stylesheets/", "Templates/" ...): the home's when the
    // home has that folder, otherwise the shipped one. Ends with "/".
    std::string FindFolder(const std::string& name) const;
};

// The folder of the running program, ending with "/".
std::string ProgramFolder();

// The home: `option` (--home) when given, else $NIMBULO_HOME, else the
// program's folder. The shipped folder: the program's folder when it holds
// the strings file, else "../share/nimbulo/" beside it (an installed program).
// `programFolder` stands for the program's folder when not empty (tests).
AppPaths ResolveAppPaths(const std::string& option, const std::string& programFolder = "");
