// Where the program finds its files. Three folders matter:
// - the home (the application folder): what the user owns or changes —
//   config.cfg, Logs, Sync, Statistics, Database.bin, the plugins' settings,
//   and the user's copies of the stylesheets and templates;
// - the libraries folder ("shipped"): the core library and "Plugins/";
// - the data folder: the files that come with the program — stylesheets,
//   templates, pictures, XSL files and the strings.
// In a build tree or a portable copy the last two are the program's own
// folder; an installed program has them in "../lib/nimbulo/" and
// "../share/nimbulo/" beside its "bin/" folder. A shipped file is looked up
// in the home first, so that a user can replace one file without touching
// the installation.
#pragma once

#include <string>
#include <vector>

struct AppPaths {
    // How the home was chosen, for the log and --check.
    enum class HomeChoice { kOption, kEnvironment, kPortable, kUserData };

    std::string home;     // ends with "/"
    std::string shipped;  // the core library and Plugins/; ends with "/"
    std::string data;     // the shipped data files; ends with "/"
    HomeChoice homeChoice = HomeChoice::kOption;

    // Home + name.
    std::string InHome(const std::string& name) const { return home + name; }
    // A data file: home + name when that exists, otherwise data + name.
    std::string Find(const std::string& name) const;
    // A library ("libnbcore.so", "Plugins/X.so"): home + name when that
    // exists, otherwise shipped + name.
    std::string FindLibrary(const std::string& name) const;
    // A data folder ("Stylesheets/", "Templates/" ...): the home's when the
    // home has that folder, otherwise the shipped one. Ends with "/".
    std::string FindFolder(const std::string& name) const;
};

// What the home is chosen from, in order of precedence.
struct HomeSources {
    std::string option;         // --home
    std::string nimbuloHome;    // $NIMBULO_HOME
    std::string programFolder;  // ends with "/"
    std::string xdgDataHome;    // $XDG_DATA_HOME
    std::string userHome;       // $HOME, else the password database's
};

// --home when given, else $NIMBULO_HOME, else the program's folder when it
// holds a config.cfg (a portable copy), else $XDG_DATA_HOME/nimbulo
// (~/.local/share/nimbulo when XDG_DATA_HOME is unset or not absolute).
// Returns the folder, ending with "/", made absolute.
std::string ChooseHome(const HomeSources& sources, AppPaths::HomeChoice* choice);

// Why the home is where it is, in words ("--home", "NIMBULO_HOME" ...).
const char* DescribeHomeChoice(AppPaths::HomeChoice choice);

// The folder of the running program, ending with "/".
std::string ProgramFolder();

// The home as ChooseHome picks it from the command line and the environment;
// the libraries and data folders: the program's folder when it holds them,
// else the installed ones beside it. `programFolder` stands for the
// program's folder when not empty (tests).
AppPaths ResolveAppPaths(const std::string& option, const std::string& programFolder = "");

// Gives the home its own copies of the shipped files a user may edit (the
// folders in kSeededFolders), so that an installed program's stylesheets and
// templates can be changed where the user's files are:
// - a folder the home lacks is copied whole (first start, or a folder the
//   user removed to get the shipped files back);
// - in a folder the home has, a shipped file it lacks is copied, unless an
//   earlier start copied it and the user has since deleted it;
// - a copy the user has not changed since it was made is replaced by a newer
//   shipped file; a file the user changed or made is never touched.
// What was copied is remembered in kSeedRecord in the home (a content
// digest per file). Every file is written beside its place and renamed, so
// a crash leaves either the old file or the new one.
struct SeedReport {
    std::vector<std::string> copied;   // relative paths newly copied
    std::vector<std::string> updated;  // unchanged copies replaced by newer files
    std::vector<std::string> errors;   // what could not be done, in words
};
inline constexpr const char* kSeededFolders[] = {"Stylesheets", "Templates"};
inline constexpr const char* kSeedRecord = ".nimbulo-seeded";
SeedReport SeedHome(const AppPaths& paths);
