// The application object with the real core, the real archive reader and a
// synthetic station: the start's calls in order, the statistics update, the
// failure rows of the start, the single instance and resource use over many
// update rounds.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "AppTestSupport.h"
#include "CommandLine.h"
#include "GraphSnapshot.h"
#include "HeadlessService.h"
#include "NimbuloApp.h"
#include "UiStrings.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> CoreCalls(const std::string& log) {
    std::vector<std::string> calls;
    std::istringstream in(log);
    std::string line;
    const std::string marker = "Core call: ";
    while (std::getline(in, line)) {
        const size_t at = line.find(marker);
        if (at != std::string::npos) {
            std::string call = line.substr(at + marker.size());
            if (!call.empty() && call.back() == '\r')
                call.pop_back();
            calls.push_back(call);
        }
    }
    return calls;
}

int CountEntries(const char* folder) {
    int n = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir) != nullptr)
            ++n;
        closedir(dir);
    }
    return n;
}

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

}  // namespace

TEST(AppStartTest, BuildsTheContextsWithTheCallsInOrder) {
    StationHome station;
    station.WriteSettings();
    CRecordedMessages messages;
    CNimbuloApp app(messages);
    ASSERT_TRUE(app.InitInstance(LineForHome(station.Home(), 10), TestStartMode()))
        << messages.Errors();
    EXPECT_EQ(app.GetContextId(kContextPlain), 0);
    EXPECT_EQ(app.GetContextId(kContextString), 1);
    EXPECT_EQ(app.GetContextId(kContextGraphic), 2);
    EXPECT_EQ(app.GetContextId(kContextStatistics), 3);
    EXPECT_EQ(app.GetStatsGraphicContextId(), 4);
    EXPECT_EQ(app.GetContextId(777), -1);
    app.ExitInstance();

    const std::string plugin = std::string(NB_BIN_DIR) + "/Plugins/WlkReader.so";
    const std::vector<std::string> expected = {
        "AllocateContext (256) = 0",  "Control (0, 273)",
        "Control (0, 274)",           "Control (0, 258)",
        "Control (0, 272)",           "Control (0, 296)",
        "Control (0, 304)",           "LoadPlugin (0x0000, " + plugin + ")",
        "Control (0, 263)",           "Control (0, 271)",
        "Control (0, 264)",           "Control (0, 265)",
        "Control (0, 266)",           "Control (0, 267)",
        "Control (0, 268)",           "Control (0, 278)",
        "Control (0, 261)",           "Control (0, 262)",
        "CloneContext (0, 1280) = 1", "CloneContext (0, 1024) = 2",
        "Control (2, 1032)",          "Control (2, 1030)",
        "Control (2, 1025)",          "CloneContext (0, 512) = 3",
        "CloneContext (2, 1024) = 4", "Control (3, 515)",
        "Control (3, 521)",           "Control (3, 1024)",
        "Control (3, 522)",           "Control (3, 523)",
        "Process (3, 517)",           "Control (1024, 275)",
        "Control (1024, 276)",        "Control (1024, 305)",
        "Control (0, 512)",           "Control (2, 512)",
        "Control (1, 512)",
    };
    const std::string log = ReadWholeFile(station.File("Logs/Nimbulo.log"));
    EXPECT_EQ(CoreCalls(log), expected);
    // The core's own lines are in the same log, and the exit freed it all.
    EXPECT_NE(log.find("Starting CCore::AllocateContext"), std::string::npos);
    EXPECT_NE(log.find("Free context id = 4"), std::string::npos);
    EXPECT_NE(log.find("Unload plugin"), std::string::npos);
    // Each slot's plugin has its own log file.
    EXPECT_TRUE(fs::exists(station.File("Logs/Plugin1.log")));
    // The statistics pages' stylesheets were put into the home.
    EXPECT_TRUE(fs::exists(station.File("Statistics/day.xsl")));
    EXPECT_TRUE(fs::is_directory(station.File("Logs")));
    EXPECT_TRUE(fs::is_directory(station.File("Sync")));
}

TEST(AppStartTest, AnEmptySecondPluginLeavesItsSlotAlone) {
    StationHome station;
    station.WriteSettings(
        "[PLUGIN_2]\r\nPlugin=\r\nSource00=/somewhere/*.*\r\n"
        "[PLUGIN_3]\r\nPlugin=Missing.dll\r\nSource00=/elsewhere/*.*\r\n");
    CRecordedMessages messages;
    CNimbuloApp app(messages);
    ASSERT_TRUE(app.InitInstance(LineForHome(station.Home(), 10), TestStartMode()));
    EXPECT_TRUE(app.GetCore()->IsPluginLoaded(kSource0));
    EXPECT_FALSE(app.GetCore()->IsPluginLoaded(kSource1));
    EXPECT_FALSE(app.GetCore()->IsPluginLoaded(kSource2));
    app.ExitInstance();
    const std::vector<std::string> calls =
        CoreCalls(ReadWholeFile(station.File("Logs/Nimbulo.log")));
    auto has = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    };
    EXPECT_FALSE(has("Control (0, 4359)")) << "slot 0x1000 has no plugin: no source list";
    // A ".dll" name is looked up as ".so"; the failed load leaves the slot free
    // and the source list is still sent.
    EXPECT_TRUE(has("LoadPlugin (0x2000, " + std::string(NB_BIN_DIR) + "/Plugins/Missing.so)"));
    EXPECT_TRUE(has("Control (0, 8455)"));
    EXPECT_NE(ReadWholeFile(station.File("Logs/Nimbulo.log")).find("could not be loaded"),
              std::string::npos);
}

TEST(AppStartTest, StatisticsUpdateBuildsThenUpdatesTheDatabase) {
    StationHome station;
    station.WriteSettings();
    CRecordedMessages messages;
    CNimbuloApp app(messages);
    ASSERT_TRUE(app.InitInstance(LineForHome(station.Home()), TestStartMode()));
    CHeadlessService service(app);
    ASSERT_TRUE(service.UpdateStatistics());  // no database yet: rebuilt
    EXPECT_TRUE(fs::exists(station.File("Database.bin")));
    EXPECT_TRUE(fs::exists(station.File("Statistics/Full.xml")));
    EXPECT_TRUE(fs::exists(station.File("Statistics/2024/2024.xml")));
    const std::string log = ReadWholeFile(station.File("Logs/Nimbulo.log"));
    EXPECT_NE(log.find("rebuilding it from the records"), std::string::npos);
    EXPECT_NE(log.find("Statistics: 100 % done"), std::string::npos);
    ASSERT_TRUE(service.UpdateStatistics());  // loaded: incremental

    // A graph of the station from the same contexts.
    std::string error;
    ASSERT_TRUE(RenderGraphSnapshot(app, station.File("graph.png"), &error)) << error;
    const std::string png = ReadWholeFile(station.File("graph.png"));
    ASSERT_GT(png.size(), 1000u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(AppStartTest, ASecondProgramOnTheSameHomeIsRefused) {
    StationHome station;
    station.WriteSettings();
    CRecordedMessages firstMessages, secondMessages;
    CNimbuloApp first(firstMessages);
    ASSERT_TRUE(first.InitInstance(LineForHome(station.Home()), TestStartMode()));
    const std::string before = ReadWholeFile(station.File("config.cfg"));
    {
        CNimbuloApp second(secondMessages);
        EXPECT_FALSE(second.InitInstance(LineForHome(station.Home()), TestStartMode()));
        EXPECT_EQ(second.GetStartFailure(), StartFailure::kOtherInstance);
        CUiStrings strings;
        ASSERT_TRUE(strings.Load(std::string(NB_BIN_DIR) + "/LexiconEn.txt"));
        EXPECT_EQ(secondMessages.Errors(), strings.Get(800) + "\n");
    }
    EXPECT_EQ(ReadWholeFile(station.File("config.cfg")), before);
    EXPECT_NE(first.GetCore(), nullptr) << "the first program keeps running";

    // With MultipleInstances=1 no lock is taken.
    StationHome other;
    other.WriteSettings("[GENERAL]\r\nMultipleInstances=1\r\n");
    CRecordedMessages a, b;
    CNimbuloApp one(a), two(b);
    EXPECT_TRUE(one.InitInstance(LineForHome(other.Home()), TestStartMode()));
    EXPECT_TRUE(two.InitInstance(LineForHome(other.Home()), TestStartMode())) << b.Errors();
}

// Each way the start can end, provoked once: the message says what to fix,
// and a settings file the start refuses is left as it was.
TEST(AppStartTest, EveryFailureOfTheStartEndsItWithAMessage) {
    const std::string bin = NB_BIN_DIR;
    StationHome station;
    station.WriteSettings();
    // Program folders with the strings and a given core library; each its own
    // folder, since a library once loaded stays mapped under its path.
    std::vector<std::unique_ptr<TempDir>> programs;
    auto programWith = [&](const std::function<void(const std::string&)>& core) {
        programs.push_back(std::make_unique<TempDir>());
        const std::string folder = programs.back()->Path() + "/";
        fs::copy_file(bin + "/LexiconEn.txt", folder + "LexiconEn.txt");
        core(folder + "libnbcore.so");
        return folder;
    };
    auto copyOf = [](const std::string& source) {
        return [source](const std::string& target) { fs::copy_file(source, target); };
    };
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string programFolder;
        StartFailure failure;
        const char* message;
        bool settingsRefused;
    };
    const std::vector<Case> cases = {
        {"no strings file", [] {}, station.Home(), StartFailure::kStrings,
         "LexiconEn.txt is missing.", false},
        {"no core library", [] {}, programWith([](const std::string&) {}), StartFailure::kCoreLoad,
         "Unable to load libnbcore.so library.\nError code: 2", false},
        {"core library is not a library", [] {},
         programWith([](const std::string& path) { std::ofstream(path) << "not a library"; }),
         StartFailure::kCoreLoad, "Unable to load libnbcore.so library.", false},
        {"core library without entry points", [] {},
         programWith(copyOf(bin + "/Plugins/WlkReader.so")), StartFailure::kCoreEntry,
         "Unable to get exported functions address in libnbcore.so.", false},
        {"core gives no object", [] {},
         programWith(copyOf(std::string(NB_TEST_BIN_DIR) + "/libnbnullcore.so")),
         StartFailure::kCoreCreate, "Core interface is not instantiate.", false},
        {"renderer cannot start", [&] { station.WriteSettings("[DIRECTX]\r\nDXWidth=0\r\n"); }, bin,
         StartFailure::kRasterizer, "could not start, even in software mode", false},
        {"settings file is binary",
         [&] { station.WriteText("config.cfg", std::string("[GENERAL]\nA=1\n\0\x01\x02", 15)); },
         bin, StartFailure::kSettings, "holds binary data", true},
        {"settings file holds no section",
         [&] { station.WriteText("config.cfg", "just some text\nthat is not settings\n"); }, bin,
         StartFailure::kSettings, "is not a settings file", true},
        {"settings file is a folder",
         [&] {
             fs::remove(station.File("config.cfg"));
             fs::create_directory(station.File("config.cfg"));
         },
         bin, StartFailure::kSettings, "is a folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const std::string settingsBefore = ReadWholeFile(station.File("config.cfg"));
        CRecordedMessages messages;
        CNimbuloApp app(messages);
        CNimbuloApp::StartMode mode = TestStartMode();
        mode.programFolder = c.programFolder;
        EXPECT_FALSE(app.InitInstance(LineForHome(station.Home()), mode));
        EXPECT_EQ(app.GetStartFailure(), c.failure);
        EXPECT_NE(messages.Errors().find(c.message), std::string::npos) << messages.Errors();
        if (c.settingsRefused) {
            EXPECT_EQ(ReadWholeFile(station.File("config.cfg")), settingsBefore);
        }
        EXPECT_EQ(app.GetCore(), nullptr);
    }

    // A home that cannot be made.
    TempDir blocked;
    std::ofstream(blocked.File("file")) << "x";
    CRecordedMessages messages;
    CNimbuloApp app(messages);
    EXPECT_FALSE(app.InitInstance(LineForHome(blocked.File("file/home")), TestStartMode()));
    EXPECT_EQ(app.GetStartFailure(), StartFailure::kHome);
    EXPECT_NE(messages.Errors().find("cannot be written"), std::string::npos);
}

// A program that runs for months repeats the same rounds: the statistics
// update and a graph. After many rounds it holds no more threads or open
// files than after the first, and its memory has not grown with the rounds.
TEST(AppStartTest, ManyRoundsLeaveThreadsFilesAndMemoryAsTheyWere) {
    StationHome station(1);
    station.WriteSettings();
    CRecordedMessages messages;
    CNimbuloApp app(messages);
    ASSERT_TRUE(app.InitInstance(LineForHome(station.Home()), TestStartMode()));
    CHeadlessService service(app);
    std::string error;
    auto round = [&] {
        ASSERT_TRUE(service.UpdateStatistics());
        ASSERT_TRUE(RenderGraphSnapshot(app, station.File("graph.png"), &error)) << error;
    };
    for (int i = 0; i < 5; ++i)
        round();
    const int threads = CountEntries("/proc/self/task");
    const int files = CountEntries("/proc/self/fd");
    const long memory = ResidentKilobytes();
    for (int i = 0; i < 60; ++i)
        round();
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
    EXPECT_EQ(CountEntries("/proc/self/fd"), files);
    // Allocators keep some slack; a leak of a graph or a record view per
    // round would show as megabytes.
    EXPECT_LT(ResidentKilobytes() - memory, 16 * 1024) << "resident memory grew with the rounds";
}

TEST(CommandLineTest, ReadsTheLevelsAndTheOptions) {
    struct Case {
        std::vector<std::string> args;
        int trace, timing;
        std::string home;
        bool headless;
    };
    const Case cases[] = {
        {{}, 3, 3, "", false},
        {{"-v", "0"}, 0, 3, "", false},
        {{"-v", "12", "-r", "5"}, 12, 5, "", false},
        {{"-r"}, 3, 3, "", false},       // trailing -r: unchanged
        {{"-v", "x"}, 0, 3, "", false},  // not a number: 0
        {{"junk", "-v", "7", "more"}, 7, 3, "", false},
        {{"--home", "/srv/w", "--headless"}, 3, 3, "/srv/w", true},
        {{"--home=/a/b"}, 3, 3, "/a/b", false},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.traceLevel, c.trace);
        EXPECT_EQ(line.timingLevel, c.timing);
        EXPECT_EQ(line.home, c.home);
        EXPECT_EQ(line.headless, c.headless);
    }
    EXPECT_FALSE(ParseCommandLine({"--home"}).errors.empty());
    EXPECT_EQ(ParseCommandLine({"--set-password", "ftp"}).setPasswordSection, "ftp");
}

TEST(UiStringsTest, ReadsTextsByNumberAndFillsPlaces) {
    TempDir dir;
    std::ofstream(dir.File("s.txt")) << "# comment\n\n10\tOne\\nTwo \\\\ {0}\r\n"
                                        "11\t{1} before {0}, {2} kept, {x} too\n"
                                        "bad line\n12 no tab\n";
    CUiStrings strings;
    ASSERT_TRUE(strings.Load(dir.File("s.txt")));
    EXPECT_EQ(strings.Get(10), "One\nTwo \\ {0}");
    EXPECT_EQ(strings.Format(10, {"x"}), "One\nTwo \\ x");
    EXPECT_EQ(strings.Format(11, {"a", "b"}), "b before a, {2} kept, {x} too");
    EXPECT_EQ(strings.Get(12), "");
    EXPECT_FALSE(strings.Has(12));
    EXPECT_FALSE(CUiStrings().Load(dir.File("none.txt")));
}
