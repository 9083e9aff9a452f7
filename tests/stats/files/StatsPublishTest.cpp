// The statistics files as the statistics context publishes them after a
// rebuild from synthetic archives read by the real archive reader: golden
// files byte for byte, the fixed widths and orders of the formats checked on
// their own, the two switches, the pages rendered by a real browser from the
// shipped XSL stylesheets, and the graphs rendered by the graphic context.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core.h"
#include "GraphCommands.h"
#include "LoopbackPort.h"
#include "PinnedTimeZone.h"
#include "StatsDataFiles.h"
#include "SyntheticStation.h"
#include "TempDir.h"
#include "TraceLog.h"
#include "Units.h"
#include "stats/StatsContext.h"

// Passed to posix_spawnp so the server process gets this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Build-time paths: the archive reader plugin, the golden copies and the shipped statistics data.
const std::string kWlkReader = NB_BIN_DIR "/Plugins/WlkReader.so";
const std::string kGoldenDir = NB_STATS_TEST_SOURCE_DIR "/golden";
const std::string kShippedStatistics = NB_DATA_DIR "/Statistics";

// The files compared with golden copies, relative to the output folder.
const char* const kGoldenFiles[] = {
    "Full.xml",
    "2009/2009.xml",
    "2009/03/2009_03.xml",
    "2009/03/2009_03_15.xml",
    "2009/03/2009_03_NOAA.txt",
    "2009/2009_NOAA.txt",
};

// Splits on CR LF, the ending the stats writer produces. "a\r\nb\r\n" gives {"a", "b"}, with no
// empty last entry because the loop stops once start reaches the end.
std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));  // a last line without CR LF
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The element names of an XML file's lines, in order ("statistics", "map", ...).
std::vector<std::string> ElementNames(const std::string& text) {
    std::vector<std::string> names;
    for (const std::string& line : CrLfLines(text)) {
        // Skips lines without '<', processing instructions and closing tags. Only a line's first
        // tag counts, so a comment after an element is ignored.
        const size_t open = line.find('<');
        if (open == std::string::npos || line[open + 1] == '?' || line[open + 1] == '/')
            continue;
        // The name ends at the first space, '/' or '>': "\t<map day-01=…" yields "map".
        const size_t end = line.find_first_of(" />", open + 1);
        names.push_back(line.substr(open + 1, end - open - 1));
    }
    return names;
}

class StatsPublishTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // NIMBULO_HOME points at this test's temporary home and is removed again in TearDown.
        setenv("NIMBULO_HOME", m_home.Path().c_str(), 1);
        // The archive reader goes into source slot 0; LoadPlugin must report 1 before anything can
        // be read.
        ASSERT_EQ(m_core.LoadPlugin(kSource0, kWlkReader.c_str(), nullptr), 1);
        m_common = m_core.AllocateContext(kContextPlain);
        // The source is the data folder with a "*.*;" pattern. The archives are only written
        // further down, which works because they are read during Rebuild.
        const std::string source = m_data.Path() + "/*.*;";
        m_core.Control(m_common, kCmdSource | kSource0, 0, const_cast<char*>(source.c_str()));
        SetText(m_common, kCmdStation, "Nimbulo test station");
        SetText(m_common, kCmdCountry, "France");
        SetFloat(m_common, kCmdAltitude, 35);
        SetFloat(m_common, kCmdLongitude, -2.35f);
        SetFloat(m_common, kCmdLatitude, 48.85f);
        int32_t zone = 1;
        m_core.Control(m_common, kCmdTimeZone, 0, &zone);
        // A fixed seed and interval give the same archives on each run, which the byte-for-byte
        // golden comparisons depend on.
        nbsynth::StationOptions options;
        options.intervalMinutes = 30;
        options.seed = 11;
        nbsynth::GenerateMonths(options, 2009, 2, 3, m_data.Path());
    }
    void TearDown() override { unsetenv("NIMBULO_HOME"); }

    void SetText(int id, int command, const std::string& text) {
        m_core.Control(id, command, 0, const_cast<char*>(text.c_str()));
    }
    void SetFloat(int id, int command, float v) { m_core.Control(id, command, 0, &v); }
    void SetInt(int id, int command, int32_t v) { m_core.Control(id, command, 0, &v); }

    // A statistics context writing into `out`, rebuilt from every archive.
    int Rebuild(const std::string& out, uint32_t units, int files = 1, int noaa = 1,
                int graphic = -1) {
        // Units are set on the common context just before the clone, so each rebuild's statistics
        // context starts from them.
        SetInt(m_common, kCmdUnits, static_cast<int32_t>(units));
        const int id = m_core.CloneContext(m_common, kContextStatistics);
        SetText(id, kStatsDatabaseFolder, m_home.Path());
        SetText(id, kStatsOutputFolder, out);
        SetInt(id, kStatsFilesSwitch, files);
        SetInt(id, kStatsNoaaSwitch, noaa);
        // When graphic is left at -1, no graphic context is given to the statistics context.
        if (graphic >= 0)
            SetInt(id, kStatsGraphicContext, graphic);
        // The tests read the output right after this call, so every file must be written by the
        // time Process returns.
        m_core.Process(id, kStatsRebuild, 0);
        // The returned id lets a test bind another context to this statistics context.
        return id;
    }

    // Compares with the golden copy; NB_UPDATE_GOLDEN=1 writes it instead.
    void ExpectGolden(const std::string& out, const std::string& set, const std::string& name) {
        const std::string produced = ReadWholeFile(out + "/" + name);
        ASSERT_FALSE(produced.empty()) << name << " was not written";
        const std::string golden = kGoldenDir + "/" + set + "/" + name;
        // Any value of NB_UPDATE_GOLDEN, not only 1, rewrites the golden copy. The check then
        // returns without comparing.
        if (std::getenv("NB_UPDATE_GOLDEN") != nullptr) {
            fs::create_directories(fs::path(golden).parent_path());
            // Binary mode keeps the CR LF bytes exactly as produced.
            std::ofstream(golden, std::ios::binary) << produced;
            return;
        }
        ASSERT_TRUE(fs::exists(golden)) << golden;
        // Compared with == so a failure reports the file names, not both whole files.
        EXPECT_TRUE(produced == ReadWholeFile(golden))
            << name << " differs from " << golden << " (NB_UPDATE_GOLDEN=1 rewrites it)";
    }

    // Pinned first, so everything built after it uses Paris time.
    PinnedTimeZone m_paris{"Europe/Paris"};
    TempDir m_home, m_data, m_out;
    CTraceLog m_log;
    // m_log is declared before m_core, which keeps its address. It is therefore built first and
    // destroyed last.
    CCore m_core{&m_log};
    int m_common = -1;
};

TEST_F(StatsPublishTest, FilesMatchTheGoldenCopies) {
    // Units 0 is the metric set.
    Rebuild(m_out.Path(), 0);
    for (const char* name : kGoldenFiles)
        ExpectGolden(m_out.Path(), "metric", name);
    // Every day with records has its page; the months' NOAA files too.
    EXPECT_TRUE(fs::exists(m_out.File("2009/02/2009_02_01.xml")));
    EXPECT_TRUE(fs::exists(m_out.File("2009/04/2009_04_15.xml")));
    EXPECT_TRUE(fs::exists(m_out.File("2009/04/2009_04_NOAA.txt")));
    EXPECT_FALSE(fs::exists(m_out.File("2009/01")));

    // A separate folder keeps the imperial files apart from the metric ones compared above.
    const std::string imperial = m_home.Path() + "/imperial";
    Rebuild(imperial, kFahrenheit | kMph | kInch | kInHg);
    ExpectGolden(imperial, "imperial", "2009/03/2009_03_NOAA.txt");
    ExpectGolden(imperial, "imperial", "2009/2009_NOAA.txt");
    ExpectGolden(imperial, "imperial", "2009/03/2009_03.xml");
}

TEST_F(StatsPublishTest, XmlFilesKeepTheirOrderAndComments) {
    Rebuild(m_out.Path(), 0);
    // The summary elements a month file lists after statistics and map, in this exact order.
    const std::vector<std::string> common = {"total-rainfall",
                                             "max-rainfall",
                                             "nb-days-of-rainfall",
                                             "nb-days-of-freeze",
                                             "nb-days-of-0-freeze",
                                             "nb-days-of-5-freeze",
                                             "nb-days-of-10-freeze",
                                             "nb-days-of-heat",
                                             "nb-days-of-25-heat",
                                             "nb-days-of-30-heat",
                                             "nb-days-of-35-heat",
                                             "tn",
                                             "t-min-mean",
                                             "tx",
                                             "t-max-mean",
                                             "nb-days-of-30-heat-index",
                                             "nb-days-of-35-heat-index",
                                             "nb-days-of-sunshine",
                                             "nb-tropical-nights",
                                             "nb-days-of-wind",
                                             "nb-hours-of-sunshine",
                                             "total-solar-energy",
                                             "heat-degree-days",
                                             "cool-degree-days",
                                             "wind-direction-distribution"};
    const std::string month = ReadWholeFile(m_out.File("2009/03/2009_03.xml"));
    std::vector<std::string> names = ElementNames(month);
    // Needs at least one probe element after the summary ones.
    ASSERT_GT(names.size(), common.size() + 2);
    EXPECT_EQ(names[0], "statistics");
    EXPECT_EQ(names[1], "map");
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.begin() + 2 + long(common.size())),
              common);
    // Then the probes with data, in identifier order.
    std::vector<int> ids;
    // Every element after the summary list must be a probe key, and their identifiers must rise.
    for (size_t i = 2 + common.size(); i < names.size(); ++i) {
        int id = -1;
        for (int p = 0; p < kProbeCount; ++p) {
            if (names[i] == GetProbeInfo(p).key)
                id = p;
        }
        ASSERT_GE(id, 0) << names[i];
        ids.push_back(id);
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_NE(month.find("<nb-days-of-0-freeze value=\""), std::string::npos);
    // The 0-freeze and heat duplicates each carry a comment naming the element they repeat.
    EXPECT_NE(month.find("\"/><!-- Same as nb-days-of-freeze -->\r\n"), std::string::npos);
    EXPECT_NE(month.find("\"/><!-- Same as nb-days-of-heat -->\r\n"), std::string::npos);
    EXPECT_NE(month.find("<statistics year=\"2009\" month=\"03\" str-month=\"March\">\r\n"),
              std::string::npos);
    // The March map: 31 days, all with records.
    const std::string map = CrLfLines(month)[3];
    // Seventeen characters: tab, "<map", space, day-01="1", space.
    EXPECT_EQ(map.substr(0, 17), "\t<map day-01=\"1\" ");
    EXPECT_NE(map.find(" day-30=\"1\" day-31=\""), std::string::npos);
    EXPECT_EQ(map.substr(map.size() - 3), "\"/>");

    const std::string day = ReadWholeFile(m_out.File("2009/03/2009_03_15.xml"));
    names = ElementNames(day);
    // A day file has no map; its summary elements come straight after statistics.
    const std::vector<std::string> dayStart = {"statistics",
                                               "tn",
                                               "tx",
                                               "total-rainfall",
                                               "nb-hours-of-sunshine",
                                               "total-solar-energy",
                                               "heat-degree-days",
                                               "cool-degree-days",
                                               "wind-direction-distribution"};
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + long(dayStart.size())),
              dayStart);
    EXPECT_NE(day.find("str-day=\"Sunday\""), std::string::npos);

    const std::string year = ReadWholeFile(m_out.File("2009/2009.xml"));
    // The year's stylesheet is one folder up, where a day's is two.
    EXPECT_NE(year.find("<?xml-stylesheet href=\"./../year.xsl\" type=\"text/xsl\"?>\r\n"),
              std::string::npos);
    // February to April have records; the last record, 00:00 on 1 May, makes May.
    EXPECT_NE(year.find("\t<map month-01=\"0\" month-02=\"1\" month-03=\"1\" month-04=\"1\" "
                        "month-05=\"1\" month-06=\"0\""),
              std::string::npos);
    const std::string full = ReadWholeFile(m_out.File("Full.xml"));
    // Full.xml sits in the output root, so its stylesheet path is "./full.xsl".
    EXPECT_EQ(CrLfLines(full)[1], "<?xml-stylesheet href=\"./full.xsl\" type=\"text/xsl\"?>");
    EXPECT_EQ(CrLfLines(full)[2], "<statistics>");
    EXPECT_EQ(CrLfLines(full).back(), "</statistics>");
}

TEST_F(StatsPublishTest, NoaaLinesHaveTheirFixedWidths) {
    Rebuild(m_out.Path(), 0);
    const std::vector<std::string> month =
        CrLfLines(ReadWholeFile(m_out.File("2009/03/2009_03_NOAA.txt")));
    ASSERT_EQ(month.size(), 52u);
    EXPECT_EQ(month[0], "       MONTHLY CLIMATOLOGICAL SUMMARY for March 09");
    EXPECT_EQ(month[2], "NAME: Nimbulo test station   CITY:    STATE: France");
    EXPECT_EQ(month[3], "ELEV:    35 m  LAT:  48\xB0 51' 00\" N  LONG:   2\xB0 21' 00\" E");
    EXPECT_EQ(month[5],
              "                   TEMPERATURE (\xB0"
              "C), RAIN  (mm), WIND SPEED  (km/h)");
    EXPECT_EQ(month[10], std::string(84, '-'));
    int full = 0;
    // month[10 + d] is day d's line, from index 11 for day 1 to 41 for day 31.
    for (int d = 1; d <= 31; ++d) {
        const std::string& line = month[10 + d];
        char prefix[3];
        std::snprintf(prefix, sizeof prefix, "%02d", d);
        EXPECT_EQ(line.substr(0, 2), prefix);
        if (line.size() == 2)
            continue;  // a day without records: its number only
        ++full;
        // Full day lines are 81 wide with colons at 19 and 33. In "01  22.5  33.0   15:00", "15"
        // fills 17–18 and ':' is at 19; "  12.0   06:00" then puts the next ':' at 33.
        EXPECT_EQ(line.size(), 81u) << line;
        EXPECT_EQ(line.substr(19, 1), ":") << "HH:MM of the high: " << line;
        EXPECT_EQ(line.substr(33, 1), ":") << "HH:MM of the low: " << line;
    }
    // At least 30 of March's 31 days have records.
    EXPECT_GE(full, 30);
    EXPECT_EQ(month[42], std::string(85, '-'));
    // The totals line under the 85-dash rule is 80 wide.
    EXPECT_EQ(month[43].size(), 80u) << month[43];
    EXPECT_EQ(month[44], "");
    EXPECT_EQ(month[45].substr(0, 14), "Max >=   32.0:");
    EXPECT_EQ(month[48].substr(0, 14), "Min <=  -18.0:");
    EXPECT_EQ(month[50].substr(0, 14), "Days of Rain: ");
    EXPECT_NE(month[50].find(" (> .2 mm) "), std::string::npos);
    EXPECT_EQ(month[51], "Heat Base:  18.3  Cool Base:  18.3  Method: Integration");

    const std::vector<std::string> year =
        CrLfLines(ReadWholeFile(m_out.File("2009/2009_NOAA.txt")));
    ASSERT_EQ(year.size(), 62u);
    EXPECT_EQ(year[5],
              "               TEMPERATURE (\xB0"
              "C), HEAT BASE 18.3, COOL BASE 18.3");
    EXPECT_EQ(year[10], std::string(84, '-'));
    EXPECT_EQ(year[11], " 09  01") << "no January in the tree";
    // February to April have records, and each of their lines is as wide as the 84-dash rule.
    for (int m = 2; m <= 4; ++m)
        EXPECT_EQ(year[10 + m].size(), 84u) << year[10 + m];
    EXPECT_EQ(year[23], std::string(84, '-'));
    EXPECT_EQ(year[26], "                                PRECIPITATION (mm)");
    EXPECT_EQ(year[31], std::string(45, '-'));
    EXPECT_EQ(year[45], "                                WIND SPEED (km/h)");
    EXPECT_EQ(year[48], std::string(33, '-'));

    // In inches the header of the rain columns changes; the monthly wording stays.
    const std::string imperial = m_home.Path() + "/imperial";
    Rebuild(imperial, kFahrenheit | kMph | kInch);
    const std::vector<std::string> imperialYear =
        CrLfLines(ReadWholeFile(imperial + "/2009/2009_NOAA.txt"));
    ASSERT_EQ(imperialYear.size(), 62u);
    // The temperature limits 89.6, 32, 32 and -0.4 °F appear in the header rounded to whole
    // numbers.
    EXPECT_EQ(imperialYear[9].substr(imperialYear[9].size() - 20), ">=89 <=32  <=32  <=0");
    // In inches the rain column headers become .08, .8 and 8.
    EXPECT_EQ(imperialYear[30], " YR MO  TOTAL  NORM   DAY  DATE  .08  .8   8");
    const std::vector<std::string> imperialMonth =
        CrLfLines(ReadWholeFile(imperial + "/2009/03/2009_03_NOAA.txt"));
    ASSERT_EQ(imperialMonth.size(), 52u);
    EXPECT_EQ(imperialMonth[45].substr(0, 14), "Max >=   89.6:");
    EXPECT_EQ(imperialMonth[48].substr(0, 14), "Min <=   -0.4:");
    // The monthly rain line keeps its mm wording even in inches.
    EXPECT_NE(imperialMonth[50].find(" (> .2 mm) "), std::string::npos);
    EXPECT_EQ(imperialMonth[51], "Heat Base:  64.9  Cool Base:  64.9  Method: Integration");
}

TEST_F(StatsPublishTest, SwitchesChooseTheFiles) {
    // NOAA only: neither Full.xml nor the day pages may appear.
    Rebuild(m_out.Path(), 0, /*files=*/0, /*noaa=*/1);
    EXPECT_FALSE(fs::exists(m_out.File("Full.xml")));
    EXPECT_FALSE(fs::exists(m_out.File("2009/03/2009_03_15.xml")));
    EXPECT_TRUE(fs::exists(m_out.File("2009/03/2009_03_NOAA.txt")));
    EXPECT_TRUE(fs::exists(m_out.File("2009/2009_NOAA.txt")));

    // A second folder, so files from the first run cannot satisfy the second run's checks.
    const std::string other = m_home.Path() + "/other";
    Rebuild(other, 0, /*files=*/1, /*noaa=*/0);
    EXPECT_TRUE(fs::exists(other + "/Full.xml"));
    EXPECT_TRUE(fs::exists(other + "/2009/03/2009_03_15.xml"));
    EXPECT_FALSE(fs::exists(other + "/2009/03/2009_03_NOAA.txt"));
    EXPECT_FALSE(fs::exists(other + "/2009/2009_NOAA.txt"));
}

TEST(StatsDataFilesTest, CopiesOnlyMissingFiles) {
    TempDir out;
    // The edited month.xsl is in out itself. The first install targets out/sub, which has none, so
    // all eight files are copied there.
    std::ofstream(out.File("month.xsl")) << "edited by the user";
    std::vector<std::string> errors;
    const std::vector<std::string> copied =
        stats::InstallStatisticsDataFiles(kShippedStatistics, out.Path() + "/sub", &errors);
    EXPECT_TRUE(errors.empty());
    // The copied names come back in exactly this order.
    EXPECT_EQ(copied, (std::vector<std::string>{"day.xsl", "full.xsl", "graph-day-1.xml",
                                                "graph-full-1.xml", "graph-month-1.xml",
                                                "graph-year-1.xml", "month.xsl", "year.xsl"}));
    EXPECT_EQ(ReadWholeFile(out.File("sub/day.xsl")),
              ReadWholeFile(kShippedStatistics + "/day.xsl"));
    // Installing into out: month.xsl already exists there, so it is neither in the result nor
    // overwritten.
    const std::vector<std::string> again =
        stats::InstallStatisticsDataFiles(kShippedStatistics, out.Path(), &errors);
    EXPECT_EQ(std::count(again.begin(), again.end(), "month.xsl"), 0);
    EXPECT_EQ(ReadWholeFile(out.File("month.xsl")), "edited by the user");

    errors.clear();
    // A missing source folder copies nothing and reports one error saying it is missing.
    EXPECT_TRUE(stats::InstallStatisticsDataFiles(out.File("none"), out.Path(), &errors).empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("is missing"), std::string::npos);
}

// ---------------------------------------------------------------- browser

// python3 -m http.server serving a folder on 127.0.0.1, stopped with the object.
class CFolderServer {
  public:
    // The port is chosen before the spawn. The server's stderr goes to /dev/null, and argv ends
    // with nullptr as posix_spawnp requires.
    explicit CFolderServer(const std::string& folder) : m_port(FreeLoopbackPort()) {
        const std::string port = std::to_string(m_port);
        const char* argv[] = {"python3",   "-m",          "http.server",  port.c_str(), "--bind",
                              "127.0.0.1", "--directory", folder.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnp(&m_pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Polls up to 100 times, 100 ms apart, about ten seconds in all, until the port accepts.
        // If it never does, the constructor still returns, and the caller's AcceptsOnLoopback
        // check reports it.
        for (int i = 0; i < 100 && !AcceptsOnLoopback(m_port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // SIGTERM and then waitpid, so no child process is left behind. This is skipped while m_pid
    // still holds its initial -1.
    ~CFolderServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    int Port() const { return m_port; }

  private:
    int m_port;
    pid_t m_pid = -1;
};

// An empty result makes the browser tests skip.
std::string ChromiumPath() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return "";
}

// The DOM the browser has after loading the page (the XSL applied).
std::string RenderedPage(const std::string& chromium, const std::string& url,
                         const std::string& profile) {
    // timeout bounds a hung browser to 120 seconds. The profile folder lives under the temporary
    // home, the URL is single-quoted for the shell, and stderr is discarded so only the DOM is
    // read.
    const std::string command = "timeout 120 " + chromium +
                                " --headless --no-sandbox --disable-gpu --disable-dev-shm-usage"
                                " --user-data-dir=" +
                                profile + " --dump-dom '" + url + "' 2>/dev/null";
    std::string text;
    // If popen fails the text stays empty, and the callers' "<html" checks catch that.
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// An attribute of the first element `name` in an XML text.
std::string AttributeOf(const std::string& xml, const std::string& element,
                        const std::string& attribute) {
    const size_t at = xml.find("<" + element + " ");
    const size_t start = xml.find(attribute + "=\"", at);
    // Empty when the element or the attribute after it is not found.
    if (at == std::string::npos || start == std::string::npos)
        return "";
    // Skips the attribute name, '=' and the opening quote. For max="12.5" the value runs from
    // after the quote to the next quote: 12.5.
    const size_t value = start + attribute.size() + 2;
    return xml.substr(value, xml.find('"', value) - value);
}

// The cells of every table row of a rendered page, as text without tags and
// surrounding blanks; a header row holds its header cells.
std::vector<std::vector<std::string>> TableRows(const std::string& html) {
    auto trim = [](std::string text) {
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            return std::string();
        // Blank-only text trims to an empty string.
        return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    };
    std::vector<std::vector<std::string>> rows;
    for (size_t tr = html.find("<tr"); tr != std::string::npos; tr = html.find("<tr", tr + 1)) {
        // Each row runs from "<tr" up to its "</tr>".
        const std::string row = html.substr(tr, html.find("</tr>", tr) - tr);
        std::vector<std::string> cells;
        // Starting at 1 skips the row's own "<tr". The third-character check then keeps only <td
        // and <th.
        for (size_t at = row.find("<t", 1); at != std::string::npos; at = row.find("<t", at + 1)) {
            if (row[at + 2] != 'd' && row[at + 2] != 'h')
                continue;
            const size_t start = row.find('>', at) + 1;
            std::string text;
            bool inTag = false;
            // Collects text up to the cell's closing "</t", dropping nested tags:
            // <td><b>5</b></td> gives 5.
            for (size_t i = start; i < row.size() && row.compare(i, 3, "</t") != 0; ++i) {
                if (row[i] == '<')
                    inTag = true;
                else if (row[i] == '>')
                    inTag = false;
                else if (!inTag)
                    text += row[i];
            }
            cells.push_back(trim(text));
        }
        rows.push_back(cells);
    }
    return rows;
}

// The row whose first cell reads `label` (empty when there is none).
std::vector<std::string> RowOf(const std::vector<std::vector<std::string>>& rows,
                               const std::string& label) {
    for (const auto& row : rows) {
        if (!row.empty() && row[0] == label)
            return row;
    }
    return {};
}

const char* const kDash = "\xE2\x80\x93";  // U+2013, what a page shows for a missing value

// What every page shows of the sensors: no "NA" anywhere in a table, only
// sensors with a value as rows, and no time in an "at" column beside a
// missing value. Returns the rows for further checks.
std::vector<std::vector<std::string>> ExpectSensorsShownSoundly(const std::string& page,
                                                                const std::string& name) {
    const std::vector<std::vector<std::string>> rows = TableRows(page);
    std::vector<size_t> timeColumns;
    for (const auto& row : rows) {
        // A header row whose first cell is "Sensor" marks the positions of its "at" columns.
        if (!row.empty() && row[0] == "Sensor") {
            for (size_t c = 1; c < row.size(); ++c) {
                if (row[c] == "at")
                    timeColumns.push_back(c);
            }
        }
        auto missing = [](const std::string& cell) {
            return cell == kDash || cell.substr(0, 2) == "NA";
        };
        EXPECT_TRUE(std::none_of(row.begin(), row.end(),
                                 [](const std::string& cell) { return cell.substr(0, 2) == "NA"; }))
            << name << ": a row shows NA: " << row[0];
        for (size_t c : timeColumns) {
            // Each "at" column stamps the value to its left; when that value is missing, the time
            // cell must be empty. Rows before the header are not checked, since no columns are
            // known yet.
            if (c < row.size() && missing(row[c - 1])) {
                EXPECT_EQ(row[c], "") << name << ": a time beside a missing value: " << row[0];
            }
        }
    }
    // Two "at" columns, counted over every Sensor header row of the page.
    EXPECT_EQ(timeColumns.size(), 2u) << name << ": the sensor table has its two time columns";
    return rows;
}

// ISO-8859-1 to UTF-8, as the browser writes the DOM.
std::string Utf8(const std::string& latin1) {
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // A byte of 0x80 or more becomes 0xC0|(c>>6) followed by 0x80|(c&0x3F). 0xB0 gives
            // 0xC2 0xB0, the pair the checks look for before "C".
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST_F(StatsPublishTest, BrowserShowsThePagesThroughTheShippedXsl) {
    const std::string chromium = ChromiumPath();
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    Rebuild(m_out.Path(), 0);
    std::vector<std::string> errors;
    // The stylesheets are copied beside the XML files so the browser can load them through their
    // relative hrefs.
    stats::InstallStatisticsDataFiles(kShippedStatistics, m_out.Path(), &errors);
    ASSERT_TRUE(errors.empty());
    CFolderServer server(m_out.Path());
    ASSERT_TRUE(AcceptsOnLoopback(server.Port())) << "python3 -m http.server did not start";
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    // One browser profile is shared by every page load in this test.
    const std::string profile = m_home.Path() + "/chromium";

    const std::string monthXml = ReadWholeFile(m_out.File("2009/03/2009_03.xml"));
    const std::string month = RenderedPage(chromium, base + "2009/03/2009_03.xml", profile);
    ASSERT_NE(month.find("<html"), std::string::npos) << month.substr(0, 400);
    // A rendered page with no <statistics left means the stylesheet transformed it.
    EXPECT_EQ(month.find("<statistics"), std::string::npos) << "the XSL was not applied";
    EXPECT_NE(month.find("March 2009"), std::string::npos);
    const std::string rain = AttributeOf(monthXml, "total-rainfall", "value");
    ASSERT_NE(rain.find(" mm"), std::string::npos);
    EXPECT_NE(month.find(rain), std::string::npos) << rain;
    // The XML is ISO-8859-1 while the dumped DOM is UTF-8, so the value is converted before
    // searching.
    const std::string tx = Utf8(AttributeOf(monthXml, "tx", "max"));
    ASSERT_NE(tx.find("\xC2\xB0"
                      "C"),
              std::string::npos);
    EXPECT_NE(month.find(tx), std::string::npos) << tx;
    EXPECT_NE(month.find("href=\"2009_03_15.xml\""), std::string::npos) << "the day map";
    EXPECT_NE(month.find("href=\"../2009.xml\""), std::string::npos);
    EXPECT_NE(month.find("outdoor temperature"), std::string::npos);
    EXPECT_EQ(month.find("<td class=\"name\">tx</td>"), std::string::npos) << "TX is no sensor";
    // The synthetic station has one extra temperature sensor of seven; the
    // others are named under the table instead of filling it with "NA".
    const auto monthRows = ExpectSensorsShownSoundly(month, "month");
    EXPECT_FALSE(RowOf(monthRows, "temperature 1").empty());
    EXPECT_TRUE(RowOf(monthRows, "temperature 2").empty());
    EXPECT_NE(month.find("not shown: temperature 2, temperature 3"), std::string::npos);
    // Rain probes have no lowest value: a dash, and no time beside it.
    const auto rainRow = RowOf(monthRows, "relative rainfall");
    // Eleven cells; index 6 is the lowest-value column, shown as the dash.
    ASSERT_EQ(rainRow.size(), 11u);
    EXPECT_EQ(rainRow[6], kDash);
    // With solar radiation the sunshine is measured.
    const auto sunshine = RowOf(monthRows, "Hours of sunshine");
    ASSERT_EQ(sunshine.size(), 3u);
    // The value cell is the XML value followed by " h".
    EXPECT_EQ(sunshine[1], AttributeOf(monthXml, "nb-hours-of-sunshine", "value") + " h");

    const std::string dayXml = ReadWholeFile(m_out.File("2009/03/2009_03_15.xml"));
    const std::string day = RenderedPage(chromium, base + "2009/03/2009_03_15.xml", profile);
    EXPECT_NE(day.find("Sunday 15 March 2009"), std::string::npos) << day.substr(0, 400);
    EXPECT_NE(day.find(Utf8(AttributeOf(dayXml, "tn", "value"))), std::string::npos);
    EXPECT_NE(day.find("href=\"2009_03.xml\""), std::string::npos);
    ExpectSensorsShownSoundly(day, "day");

    const std::string year = RenderedPage(chromium, base + "2009/2009.xml", profile);
    EXPECT_NE(year.find("href=\"03/2009_03.xml\""), std::string::npos) << year.substr(0, 400);
    EXPECT_NE(year.find("href=\"2009_NOAA.txt\""), std::string::npos);
    const std::string full = RenderedPage(chromium, base + "Full.xml", profile);
    EXPECT_NE(full.find("Whole history"), std::string::npos) << full.substr(0, 400);
    const std::string fullXml = ReadWholeFile(m_out.File("Full.xml"));
    EXPECT_NE(full.find(AttributeOf(fullXml, "total-rainfall", "value")), std::string::npos);
    ExpectSensorsShownSoundly(year, "year");
    ExpectSensorsShownSoundly(full, "full");
}

// A station without solar and UV sensors, as a console writes it: those
// fields hold their "no data" values in every record.
TEST_F(StatsPublishTest, BrowserShowsAStationWithoutSolarSensor) {
    const std::string chromium = ChromiumPath();
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    // Same options as SetUp, so the rewritten month files replace the generated ones under the
    // same names.
    nbsynth::StationOptions options;
    options.intervalMinutes = 30;
    options.seed = 11;
    const nbsynth::WeatherModel model(options);
    for (int month = 2; month <= 4; ++month) {
        const nbsynth::MonthArchive measured = model.GenerateMonth(2009, month);
        nbsynth::MonthArchive archive;
        for (int day = 1; day <= nbsynth::kMaxDay; ++day) {
            for (nbsynth::ArchiveRecord record : measured.Records(day)) {
                // Solar fields take kNoData16 and UV fields kNoSensor, the no-data values a
                // console stores.
                record.solar = record.highSolar = nbsynth::kNoData16;
                record.uv = record.highUv = nbsynth::kNoSensor;
                archive.AddRecord(day, record);
            }
        }
        archive.WriteFile(m_data.File(nbsynth::MonthFileName(2009, month)));
    }
    Rebuild(m_out.Path(), 0);
    std::vector<std::string> errors;
    stats::InstallStatisticsDataFiles(kShippedStatistics, m_out.Path(), &errors);
    ASSERT_TRUE(errors.empty());
    // The file keeps the sensor and the zeros; the page reads them.
    const std::string monthXml = ReadWholeFile(m_out.File("2009/03/2009_03.xml"));
    // The file still lists solar radiation with NA and sunshine as 0.0; the page must turn these
    // into "not measured".
    ASSERT_NE(monthXml.find("<solar_radiation max=\"NA\""), std::string::npos);
    ASSERT_NE(monthXml.find("<nb-hours-of-sunshine value=\"0.0\"/>"), std::string::npos);

    CFolderServer server(m_out.Path());
    ASSERT_TRUE(AcceptsOnLoopback(server.Port())) << "python3 -m http.server did not start";
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    const std::string profile = m_home.Path() + "/chromium";
    const std::string month = RenderedPage(chromium, base + "2009/03/2009_03.xml", profile);
    const std::string day = RenderedPage(chromium, base + "2009/03/2009_03_15.xml", profile);
    for (const auto& [name, page] : {std::pair{"month", month}, std::pair{"day", day}}) {
        ASSERT_NE(page.find("<html"), std::string::npos) << name << page.substr(0, 400);
        const auto rows = ExpectSensorsShownSoundly(page, name);
        EXPECT_TRUE(RowOf(rows, "solar radiation").empty()) << name;
        EXPECT_TRUE(RowOf(rows, "uv index").empty()) << name;
        EXPECT_FALSE(RowOf(rows, "outdoor temperature").empty()) << name;
        EXPECT_NE(page.find("not shown: solar radiation, uv index, temperature 2"),
                  std::string::npos)
            << name;
        // A measured 0.0 h must not appear, since nothing was measured.
        EXPECT_EQ(page.find("0.0 h"), std::string::npos) << name << ": no sunshine was measured";
        // Each such row has three cells: label, "not measured" and an empty one.
        for (const char* label : {"Hours of sunshine", "Solar energy"})
            EXPECT_EQ(RowOf(rows, label), (std::vector<std::string>{label, "not measured", ""}))
                << name;
    }
    EXPECT_EQ(RowOf(TableRows(month), "Sunny days"),
              (std::vector<std::string>{"Sunny days", "not measured", ""}));
}

// ---------------------------------------------------------------- graphs

TEST_F(StatsPublishTest, GraphsAreRenderedAsJpegBesideTheFiles) {
    // The graph engine is initialised before the graphic context is cloned.
    m_core.InitD3DGraph(nullptr, 1, 0, 1024, 1024);
    const int graphic = m_core.CloneContext(m_common, kContextGraphic);
    // Stylesheets sit in the output root, named graph-KIND-N.xml.
    fs::copy_file(kShippedStatistics + "/graph-day-1.xml", m_out.File("graph-day-1.xml"));
    fs::copy_file(kShippedStatistics + "/graph-month-1.xml", m_out.File("graph-month-1.xml"));
    // Numbers need not follow one another: every N up to 99 is tried.
    fs::copy_file(kShippedStatistics + "/graph-year-1.xml", m_out.File("graph-year-7.xml"));
    fs::copy_file(kShippedStatistics + "/graph-full-1.xml", m_out.File("graph-full-99.xml"));
    Rebuild(m_out.Path(), 0, 1, 1, graphic);

    // Day pictures go into the month folder with the day number appended, month and year graphs
    // into their own folders, and the full graph into the root.
    for (const char* name :
         {"2009/03/graph-day-1-15.png", "2009/02/graph-day-1-01.png", "2009/03/graph-month-1.jpg",
          "2009/graph-year-7.jpg", "graph-full-99.jpg"}) {
        const std::string bytes = ReadWholeFile(m_out.File(name));
        ASSERT_GT(bytes.size(), 1000u) << name;
        // Every picture starts with these three bytes, the .png-named day pictures included.
        EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF") << name << " holds JPEG data";
    }
    // Only the stylesheets present are drawn, so there is no year-1 or day-2 picture.
    EXPECT_FALSE(fs::exists(m_out.File("2009/graph-year-1.jpg")));
    EXPECT_FALSE(fs::exists(m_out.File("2009/03/graph-day-2-15.png")));
}

TEST_F(StatsPublishTest, GraphFailureKeepsTheOtherFiles) {
    m_core.InitD3DGraph(nullptr, 1, 0, 1024, 1024);
    const int graphic = m_core.CloneContext(m_common, kContextGraphic);
    // An unclosed stylesheet breaks only the month graph.
    std::ofstream(m_out.File("graph-month-1.xml")) << "<stylesheet><not closed";
    Rebuild(m_out.Path(), 0, 1, 1, graphic);
    EXPECT_TRUE(fs::exists(m_out.File("2009/03/2009_03.xml")));
    EXPECT_TRUE(fs::exists(m_out.File("2009/03/2009_03_NOAA.txt")));
    EXPECT_TRUE(fs::exists(m_out.File("2009/2009.xml")));
    EXPECT_FALSE(fs::exists(m_out.File("2009/03/graph-month-1.jpg")));
}

// The graphs of a rebuild are drawn by several workers at once: each image
// must still be the one the graphic context draws for its own stylesheet
// and period alone, and a graph that cannot be saved is reported without
// stopping the others.
TEST_F(StatsPublishTest, GraphsDrawnByTheWorkersAreTheGraphsDrawnAlone) {
    m_core.InitD3DGraph(nullptr, 1, 0, 1024, 1024);
    // The log file captures the report of the picture that fails.
    m_log.Open(1, m_home.File("main.log"));
    const int graphic = m_core.CloneContext(m_common, kContextGraphic);
    fs::copy_file(kShippedStatistics + "/graph-day-1.xml", m_out.File("graph-day-1.xml"));
    fs::copy_file(kShippedStatistics + "/graph-month-1.xml", m_out.File("graph-month-1.xml"));
    fs::copy_file(kShippedStatistics + "/graph-year-1.xml", m_out.File("graph-year-1.xml"));
    // A folder where one day's picture should go: that file cannot be written.
    fs::create_directories(m_out.File("2009/03/graph-day-1-10.png"));
    const int stats = Rebuild(m_out.Path(), 0, 1, 1, graphic);

    struct Expected {
        const char* image;
        const char* stylesheet;
        uint32_t start, end;
    };
    // tm_isdst of -1 lets the pinned Paris rules choose summer time, giving local midnight of that
    // day.
    auto local = [](int year, int month, int day) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_isdst = -1;
        return static_cast<uint32_t>(std::mktime(&t));
    };
    // Each period runs from local midnight of its first day to the start of the next day, month or
    // year.
    const Expected expected[] = {
        {"2009/02/graph-day-1-01.png", "graph-day-1.xml", local(2009, 2, 1), local(2009, 2, 2)},
        {"2009/03/graph-day-1-15.png", "graph-day-1.xml", local(2009, 3, 15), local(2009, 3, 16)},
        {"2009/03/graph-day-1-31.png", "graph-day-1.xml", local(2009, 3, 31), local(2009, 4, 1)},
        {"2009/03/graph-month-1.jpg", "graph-month-1.xml", local(2009, 3, 1), local(2009, 4, 1)},
        {"2009/graph-year-1.jpg", "graph-year-1.xml", local(2009, 1, 1), local(2010, 1, 1)},
    };
    // A second graphic context bound to the rebuild's statistics context draws each graph alone,
    // one at a time.
    const int alone = m_core.CloneContext(m_common, kContextGraphic);
    SetInt(alone, kCmdStatsContext, stats);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.image);
        uint32_t start = e.start, end = e.end;
        m_core.Control(alone, kCmdPeriod, kCmdPeriodStart, &start);
        m_core.Control(alone, kCmdPeriod, kCmdPeriodEnd, &end);
        SetText(alone, kGraphStylesheet, m_out.File(e.stylesheet));
        m_core.Process(alone, static_cast<int>(kGraphImageBytes | kGraphJpeg), 0);
        int32_t size = 0;
        // The first GetResult with kSizeQuery gives the byte count. The second copies that many
        // bytes into the buffer.
        m_core.GetResult(alone, kGraphImageBytes, kSizeQuery, &size);
        std::string bytes(static_cast<size_t>(size), '\0');
        m_core.GetResult(alone, kGraphImageBytes, 0, bytes.data());
        ASSERT_GT(bytes.size(), 1000u);
        // The worker-drawn file must match the single-context drawing byte for byte.
        EXPECT_TRUE(ReadWholeFile(m_out.File(e.image)) == bytes);
    }
    // Days 9 and 11 were still written around the failed day 10.
    EXPECT_TRUE(fs::exists(m_out.File("2009/03/graph-day-1-09.png")));
    EXPECT_TRUE(fs::exists(m_out.File("2009/03/graph-day-1-11.png")));
    // Closed before reading, so the failure line is in the file.
    m_log.Close();
    const std::string log = ReadWholeFile(m_home.File("main.log"));
    EXPECT_NE(log.find("graph-day-1-10.png of 2009/03/2009_03_10 failed"), std::string::npos)
        << log;
}

}  // namespace
