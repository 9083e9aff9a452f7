// Where the program finds its home, its libraries and its data files, and how
// the home gets its own copies of the stylesheets and templates.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppPaths.h"
#include "AppTestSupport.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) {
    return fs::exists(path);
}

}  // namespace

TEST(AppPathsTest, HomeIsChosenByOptionEnvironmentPortableCopyThenUserData) {
    TempDir scratch;
    const std::string portable = scratch.File("portable/");
    const std::string plain = scratch.File("plain/");
    Write(portable + "config.cfg", "[GENERAL]\n");
    fs::create_directories(plain);
    using Choice = AppPaths::HomeChoice;
    struct Case {
        const char* name;
        HomeSources sources;
        std::string home;
        Choice choice;
    };
    const std::vector<Case> cases = {
        {"--home wins over all",
         {"/srv/a", "/srv/b", portable, "/x", "/home/u"},
         "/srv/a/",
         Choice::kOption},
        {"then NIMBULO_HOME",
         {"", "/srv/b/", portable, "/x", "/home/u"},
         "/srv/b/",
         Choice::kEnvironment},
        {"then a program folder holding config.cfg",
         {"", "", portable, "/x", "/home/u"},
         portable,
         Choice::kPortable},
        {"a program folder without one is not a home",
         {"", "", plain, "/x", "/home/u"},
         "/x/nimbulo/",
         Choice::kUserData},
        {"XDG_DATA_HOME unset",
         {"", "", plain, "", "/home/u"},
         "/home/u/.local/share/nimbulo/",
         Choice::kUserData},
        {"a relative XDG_DATA_HOME is ignored",
         {"", "", plain, "data", "/home/u/"},
         "/home/u/.local/share/nimbulo/",
         Choice::kUserData},
        {"folders are made absolute and normal",
         {"/srv/a/../b//c", "", "", "", ""},
         "/srv/b/c/",
         Choice::kOption},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choice choice = Choice::kOption;
        EXPECT_EQ(ChooseHome(c.sources, &choice), c.home);
        EXPECT_EQ(choice, c.choice);
    }
    // A relative --home is taken from the working folder.
    Choice choice;
    EXPECT_EQ(ChooseHome({"rel", "", "", "", ""}, &choice), (fs::current_path() / "rel/").string());
}

// The build tree and a portable copy hold everything in the program's
// folder; an installed program finds lib/nimbulo and share/nimbulo beside
// its bin folder.
TEST(AppPathsTest, LibrariesAndDataAreFoundBesideOrBelowTheProgram) {
    TempDir scratch;
    const std::string tree = scratch.File("tree/");
    Write(tree + "libnbcore.so", "");
    Write(tree + "LexiconEn.txt", "");
    const std::string prefix = scratch.File("usr/");
    Write(prefix + "lib/nimbulo/libnbcore.so", "");
    Write(prefix + "share/nimbulo/LexiconEn.txt", "");
    fs::create_directories(prefix + "bin");
    const std::string empty = scratch.File("empty/");
    fs::create_directories(empty);

    const AppPaths inTree = ResolveAppPaths("/h", tree);
    EXPECT_EQ(inTree.shipped, tree);
    EXPECT_EQ(inTree.data, tree);
    const AppPaths installed = ResolveAppPaths("/h", prefix + "bin");
    EXPECT_EQ(installed.shipped, prefix + "lib/nimbulo/");
    EXPECT_EQ(installed.data, prefix + "share/nimbulo/");
    // Nothing anywhere: the program's folder, where the missing files are
    // then reported.
    const AppPaths nothing = ResolveAppPaths("/h", empty);
    EXPECT_EQ(nothing.shipped, empty);
    EXPECT_EQ(nothing.data, empty);

    // The home's own copy of a file comes first.
    AppPaths paths = installed;
    paths.home = scratch.File("home/");
    Write(paths.home + "Plugins/Own.so", "");
    Write(paths.home + "Templates/index.html", "");
    EXPECT_EQ(paths.FindLibrary("Plugins/Own.so"), paths.home + "Plugins/Own.so");
    EXPECT_EQ(paths.FindLibrary("libnbcore.so"), prefix + "lib/nimbulo/libnbcore.so");
    EXPECT_EQ(paths.Find("LexiconEn.txt"), prefix + "share/nimbulo/LexiconEn.txt");
    EXPECT_EQ(paths.FindFolder("Templates"), paths.home + "Templates/");
    EXPECT_EQ(paths.FindFolder("MoonPhases"), prefix + "share/nimbulo/MoonPhases/");
}

// Starts of one home across upgrades of the shipped files: the user's
// changes, deletions and own files survive; copies the user left alone
// follow the shipped files.
TEST(AppPathsTest, SeedingKeepsWhatTheUserChangedAndFollowsWhatTheyDidNot) {
    TempDir scratch;
    AppPaths paths;
    paths.data = scratch.File("share/");
    paths.home = scratch.File("home/");
    Write(paths.data + "Stylesheets/day.xml", "day 1");
    Write(paths.data + "Stylesheets/week.xml", "week 1");
    Write(paths.data + "Stylesheets/year.xml", "year 1");
    Write(paths.data + "Templates/sub/page.html", "page 1");
    Write(paths.data + "LexiconEn.txt", "strings");
    // A template the user had before the home was ever seeded.
    Write(paths.home + "Templates/index.html", "mine from before");

    SeedReport first = SeedHome(paths);
    EXPECT_TRUE(first.errors.empty());
    EXPECT_EQ(first.copied.size(), 4u);
    EXPECT_EQ(ReadWholeFile(paths.home + "Stylesheets/day.xml"), "day 1");
    EXPECT_EQ(ReadWholeFile(paths.home + "Templates/sub/page.html"), "page 1");
    EXPECT_FALSE(Exists(paths.home + "LexiconEn.txt")) << "read-only files stay shipped";
    EXPECT_TRUE(Exists(paths.home + kSeedRecord));
    EXPECT_TRUE(SeedHome(paths).copied.empty()) << "a second start copies nothing";

    // The user edits one stylesheet, deletes another and adds one; then a
    // newer version ships changed files, a new stylesheet and a new index.
    Write(paths.home + "Stylesheets/day.xml", "day edited");
    fs::remove(paths.home + "Stylesheets/week.xml");
    Write(paths.home + "Stylesheets/mine.xml", "mine");
    Write(paths.data + "Stylesheets/day.xml", "day 2");
    Write(paths.data + "Stylesheets/week.xml", "week 2");
    Write(paths.data + "Stylesheets/year.xml", "year 2");
    Write(paths.data + "Stylesheets/month.xml", "month 2");
    Write(paths.data + "Templates/index.html", "index 2");

    SeedReport upgrade = SeedHome(paths);
    EXPECT_TRUE(upgrade.errors.empty());
    EXPECT_EQ(upgrade.copied, std::vector<std::string>{"Stylesheets/month.xml"});
    EXPECT_EQ(upgrade.updated, std::vector<std::string>{"Stylesheets/year.xml"});
    EXPECT_EQ(ReadWholeFile(paths.home + "Stylesheets/day.xml"), "day edited");
    EXPECT_FALSE(Exists(paths.home + "Stylesheets/week.xml")) << "deleted stays deleted";
    EXPECT_EQ(ReadWholeFile(paths.home + "Stylesheets/year.xml"), "year 2");
    EXPECT_EQ(ReadWholeFile(paths.home + "Stylesheets/mine.xml"), "mine");
    EXPECT_EQ(ReadWholeFile(paths.home + "Templates/index.html"), "mine from before");

    // Removing a folder brings the shipped files back, all of them.
    fs::remove_all(paths.home + "Stylesheets");
    SeedHome(paths);
    EXPECT_EQ(ReadWholeFile(paths.home + "Stylesheets/day.xml"), "day 2");
    EXPECT_EQ(ReadWholeFile(paths.home + "Stylesheets/week.xml"), "week 2");
    // No temporary file is left behind.
    for (const auto& entry : fs::recursive_directory_iterator(paths.home))
        EXPECT_EQ(entry.path().string().find(".new-"), std::string::npos) << entry.path();

    // A home that is the data folder itself (a portable copy) is left alone.
    AppPaths portable;
    portable.home = portable.data = paths.data;
    const SeedReport none = SeedHome(portable);
    EXPECT_TRUE(none.copied.empty() && none.updated.empty() && none.errors.empty());
    EXPECT_FALSE(Exists(paths.data + kSeedRecord));
}

// A damaged seed record reads as no record: nothing the user has is
// replaced, and what is missing is copied.
TEST(AppPathsTest, DamagedSeedRecordReplacesNothing) {
    TempDir scratch;
    AppPaths paths;
    paths.data = scratch.File("share/");
    paths.home = scratch.File("home/");
    Write(paths.data + "Stylesheets/day.xml", "day 2");
    Write(paths.data + "Stylesheets/week.xml", "week 2");
    Write(paths.home + "Stylesheets/day.xml", "day 1");
    Write(paths.home + kSeedRecord, "zz Stylesheets/day.xml\n\n0\nnot a line at all\n");
    const SeedReport report = SeedHome(paths);
    EXPECT_TRUE(report.errors.empty());
    EXPECT_EQ(report.copied, std::vector<std::string>{"Stylesheets/week.xml"});
    EXPECT_EQ(ReadWholeFile(paths.home + "Stylesheets/day.xml"), "day 1");
}

// The program's start gives the home its copies and the settings name them;
// a start that may not write (--check) leaves the home as it was.
TEST(AppPathsTest, StartSeedsTheHomeUnlessItMayNotWrite) {
    for (const bool allowWrites : {true, false}) {
        SCOPED_TRACE(allowWrites ? "writing start" : "checking start");
        StationHome station(1);
        station.WriteSettings();
        CRecordedMessages messages;
        CNimbuloApp app(messages);
        CNimbuloApp::StartMode mode = TestStartMode();
        mode.allowSettingsWrite = allowWrites;
        mode.takeInstanceLock = allowWrites;
        ASSERT_TRUE(app.InitInstance(LineForHome(station.Home()), mode)) << messages.Errors();
        const std::string ownSheet = station.Home() + "Stylesheets/tab-full-graph.xml";
        EXPECT_EQ(Exists(ownSheet), allowWrites);
        EXPECT_EQ(Exists(station.Home() + "Templates/index.html"), allowWrites);
        EXPECT_EQ(
            app.GetOptions().stylesheet,
            allowWrites ? ownSheet : std::string(NB_BIN_DIR) + "/Stylesheets/tab-full-graph.xml");
        app.ExitInstance();
    }
}
