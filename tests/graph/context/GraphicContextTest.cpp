// The graphic context through the core: stylesheets written by the tests,
// records from the archive reader over synthetic archives (and from the test
// plugin for small hand-made fixtures), statistics from a statistics context
// rebuilt from the archives, real rendering, and encodings decoded again by
// FreeImage.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numeric>
#include <sstream>
#include <thread>

#include "Core.h"
#include "CoreException.h"
#include "PinnedTimeZone.h"
#include "PresentTarget.h"
#include "SyntheticStation.h"
#include "TempDir.h"
#include "TraceLog.h"
#include "Units.h"
#include "graph/GraphicContext.h"
#include "graph/TimeTicks.h"
#include "stats/StatCodes.h"
#include "stats/StatsContext.h"

namespace {

// Path of the archive reader plugin built with the program; the station suite loads it into source
// slot 0 so graphs read the synthetic archives through it.
const std::string kWlkReader = NB_BIN_DIR "/Plugins/WlkReader.so";
// Plugin that reads the hand-written records.txt rows; every GraphFixtureTest loads it into source
// slot 0 in SetUp.
const std::string kTestPlugin = NB_TEST_PLUGIN;

// A line plot, a bar graph, a wind rose and two gauges.
const char* const kFullStylesheet = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<stylesheet>
  <image width="640" height="480"/>
  <frame width="640" height="480"><background color="FFFFFFFF"/></frame>
  <lineplot width="400" height="200" position-x="0" position-y="0">
    <title text="$Station[]"/>
    <xaxis autoscale="0"><ticks autoticks="1"/></xaxis>
    <y1axis/>
    <data>
      <outdoor_temperature axisbind="y1axis" color1="FFD4462A"/>
      <wind_direction axisbind="y1axis"/>
      <var_relative_pressure axisbind="y1axis"/>
      <no_such_probe axisbind="y1axis"/>
    </data>
  </lineplot>
  <bargraph width="400" height="150" position-x="0" position-y="210">
    <xaxis/><y1axis/>
    <data><relative_rainfall axisbind="y1axis"/></data>
  </bargraph>
  <radarplot width="230" height="230" position-x="405" position-y="0">
    <axis/>
    <data><wind_direction filled="1"/></data>
  </radarplot>
  <circulargauge width="115" height="115" position-x="405" position-y="240">
    <axis min="-20" max="40"/>
    <index><current_outdoor_temperature/><stats_year_max_outdoor_temperature/></index>
  </circulargauge>
  <lineargauge width="115" height="200" position-x="520" position-y="240">
    <axis min="0" max="100"/>
    <index><current_outdoor_humidity/><last_rate_outdoor_temperature/></index>
  </lineargauge>
</stylesheet>
)";

using Bitmap = std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)>;

// Format and size FreeImage found in an encoded picture; when the bytes cannot be loaded, width
// and height stay 0, so the size checks fail instead of crashing.
struct Decoded {
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    unsigned width = 0, height = 0;
};

// The format is taken from the bytes' own signature rather than from the flag that asked for it,
// so a wrong encoder shows up as a format mismatch; the same memory stream is then loaded with
// that format.
Decoded Decode(std::vector<unsigned char> bytes) {
    Decoded d;
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    d.format = FreeImage_GetFileTypeFromMemory(memory, 0);
    Bitmap bitmap(FreeImage_LoadFromMemory(d.format, memory, 0), FreeImage_Unload);
    FreeImage_CloseMemory(memory);
    if (bitmap) {
        d.width = FreeImage_GetWidth(bitmap.get());
        d.height = FreeImage_GetHeight(bitmap.get());
    }
    return d;
}

// Records what the core presents.
class CCapture : public CPresentTarget {
  public:
    // Keeps only the last call's values. The stride is in bytes, so stride / 4 is a row's length
    // in 32-bit pixels: for 100 x 80 with a 400-byte stride the centre is 40 * 100 + 50 = 4050.
    // Width and height must be positive.
    void Present(const uint32_t* pixels, int width, int height, int stride, int x, int y) override {
        ++m_calls;
        m_width = width;
        m_height = height;
        m_centre = pixels[(height / 2) * (stride / 4) + width / 2];
        m_x = x;
        m_y = y;
    }
    // Number of presents, so a test can tell that one GetResult led to exactly one Present call.
    int m_calls = 0;
    int m_width = 0, m_height = 0, m_x = 0, m_y = 0;
    uint32_t m_centre = 0;
};

// What every fixture has: a core with its rasterizer and a common context.
class GraphCore {
  public:
    // NIMBULO_HOME is set before anything else runs, so the core finds its files in the temporary
    // home; the log is opened before any core call that traces. Without a rasterizer, rendering
    // must fail, which one test relies on. Graphs are cloned from the plain common context and
    // inherit its station name, sources and statistics context.
    explicit GraphCore(bool rasterizer = true) {
        setenv("NIMBULO_HOME", m_home.Path().c_str(), 1);
        m_log.Open(10, m_home.File("main.log"));
        if (rasterizer)
            m_core.InitD3DGraph(nullptr, 1, 0, 1024, 1024);
        m_common = m_core.AllocateContext(kContextPlain);
        SetText(m_common, kCmdStation, "Graph station");
    }
    ~GraphCore() { m_log.Close(); }

    // The core reads the value through the pointer as 32 bits, so callers pass int32_t;
    // sub-command 0 is used for every plain setting.
    void SetInt(int id, int command, int32_t v) { m_core.Control(id, command, 0, &v); }
    // Control takes a mutable pointer for every command, so the text's C string is passed with
    // const removed.
    void SetText(int id, int command, const std::string& text) {
        m_core.Control(id, command, 0, const_cast<char*>(text.c_str()));
    }
    // Start and end are each set under their own sub-command; for any type but kPeriodCustom a
    // third call then passes the type as the sub-command with no data, after the bounds are
    // already in place.
    void SetPeriod(int id, uint32_t start, uint32_t end, int type) {
        m_core.Control(id, kCmdPeriod, kCmdPeriodStart, &start);
        m_core.Control(id, kCmdPeriod, kCmdPeriodEnd, &end);
        if (type != kPeriodCustom)
            m_core.Control(id, kCmdPeriod, type, nullptr);
    }
    std::string WriteStylesheet(const std::string& name, const std::string& text) {
        const std::string path = m_home.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A graphic context cloned from the common one, showing `stylesheet`.
    int Graph(const std::string& stylesheet, uint32_t start, uint32_t end, int type) {
        const int id = m_core.CloneContext(m_common, kContextGraphic);
        SetPeriod(id, start, end, type);
        SetText(id, kGraphStylesheet, stylesheet);
        return id;
    }
    // The id must name a live graphic context: the cast result is dereferenced without a check.
    CGraphicContext& Context(int id) {
        return *dynamic_cast<CGraphicContext*>(m_core.FindContextOrNull(id));
    }
    // Two-step read: a size query into an int32 preset to -1, then a copy into a buffer of that
    // size. A negative or unanswered size gives an empty buffer, so a context with no encoded
    // picture yields no bytes.
    std::vector<unsigned char> Bytes(int id) {
        int32_t size = -1;
        m_core.GetResult(id, kGraphImageBytes, kSizeQuery, &size);
        std::vector<unsigned char> bytes(static_cast<size_t>(std::max(size, 0)));
        m_core.GetResult(id, kGraphImageBytes, 0, bytes.data());
        return bytes;
    }
    // Whole trace file, searched for the names of methods that ran.
    std::string Log() { return ReadWholeFile(m_home.File("main.log")); }

    // m_home holds the log, the stylesheets and the statistics database; m_data holds the archives
    // or records.txt. The pinned zone keeps LocalTime boundaries and day labels the same on every
    // machine. m_log comes before m_core because the core is built with its address.
    TempDir m_home, m_data;
    PinnedTimeZone m_zone{"Europe/Paris"};
    CTraceLog m_log;
    CCore m_core{&m_log};
    int m_common = -1;
};

// A year of synthetic half-hourly archives and the statistics rebuilt from
// them, made once for the suite.
class GraphStationTest : public ::testing::Test {
  protected:
    // Built once for all tests of the suite. Twelve months at 30-minute intervals give about 48
    // records a day, and the fixed seed makes every run read the same data. The statistics rebuild
    // must finish before the common context is given the statistics context id, so graphs cloned
    // afterwards read complete statistics. Report files and NOAA files are switched off so the
    // rebuild writes only its database.
    static void SetUpTestSuite() {
        s_station = new GraphCore();
        GraphCore& g = *s_station;
        ASSERT_EQ(g.m_core.LoadPlugin(kSource0, kWlkReader.c_str(), nullptr), 1);
        nbsynth::StationOptions options;
        options.intervalMinutes = 30;
        options.seed = 5;
        nbsynth::GenerateMonths(options, 2023, 1, 12, g.m_data.Path());
        g.SetText(g.m_common, kCmdSource | kSource0, g.m_data.Path() + "/*.*;");
        s_stats = g.m_core.CloneContext(g.m_common, kContextStatistics);
        g.SetText(s_stats, kStatsDatabaseFolder, g.m_home.Path());
        g.SetText(s_stats, kStatsOutputFolder, g.m_home.Path() + "/Statistics");
        g.SetInt(s_stats, kStatsFilesSwitch, 0);
        g.SetInt(s_stats, kStatsNoaaSwitch, 0);
        ASSERT_EQ(g.m_core.Process(s_stats, kStatsRebuild, 0), 1);
        g.SetInt(g.m_common, kCmdStatsContext, s_stats);
        s_full = g.WriteStylesheet("full.xml", kFullStylesheet);
    }
    // The shared core outlives every test, so each test frees the contexts it creates.
    static void TearDownTestSuite() {
        delete s_station;
        s_station = nullptr;
    }
    GraphCore& G() { return *s_station; }
    // The statistics context rebuilt in SetUpTestSuite, looked up by id on each call.
    CStatsContext& Stats() {
        return *dynamic_cast<CStatsContext*>(G().m_core.FindContextOrNull(s_stats));
    }

    // Shared by every test of the suite; tests must leave the common context's sources and
    // statistics as they found them.
    static GraphCore* s_station;
    static int s_stats;
    static std::string s_full;
};

GraphCore* GraphStationTest::s_station = nullptr;
int GraphStationTest::s_stats = -1;
std::string GraphStationTest::s_full;

// For each period one graph is encoded in each of three formats, and the model the stylesheet
// holds after the last encoding is checked against the records and the statistics.
TEST_F(GraphStationTest, RendersDayWeekMonthAndYearInEveryFormat) {
    struct Period {
        const char* name;
        uint32_t start, end;
        int type;
    };
    // Each end is the start of the following period, in the pinned local zone.
    const Period periods[] = {
        {"day", LocalTime(2023, 6, 14), LocalTime(2023, 6, 15), kPeriodDay},
        {"week", LocalTime(2023, 6, 12), LocalTime(2023, 6, 19), kPeriodWeek},
        {"month", LocalTime(2023, 6, 1), LocalTime(2023, 7, 1), kPeriodMonth},
        {"year", LocalTime(2023, 1, 1), LocalTime(2024, 1, 1), kPeriodYear},
    };
    struct Format {
        uint32_t flag;
        FREE_IMAGE_FORMAT format;
    };
    // Each flag is ORed with kGraphImageBytes to pick the encoder; FreeImage must then recognise
    // the matching format.
    const Format formats[] = {{kGraphJpeg, FIF_JPEG}, {kGraphPng, FIF_PNG}, {kGraphBmp, FIF_BMP}};
    for (const Period& p : periods) {
        const int id = G().Graph(s_full, p.start, p.end, p.type);
        for (const Format& f : formats) {
            // The same context is processed three times; only the encoding differs, so all three
            // decode to the 640 x 480 of the image element.
            ASSERT_EQ(G().m_core.Process(id, static_cast<int>(kGraphImageBytes | f.flag), 0), 1);
            const Decoded d = Decode(G().Bytes(id));
            EXPECT_EQ(d.format, f.format) << p.name;
            EXPECT_EQ(d.width, 640u) << p.name;
            EXPECT_EQ(d.height, 480u) << p.name;
        }
        CGraphicContext& graph = G().Context(id);
        const CStylesheet& sheet = graph.Stylesheet();
        ASSERT_EQ(sheet.m_linePlots.size(), 1u);
        const CD3DGLinePlot& plot = *sheet.m_linePlots[0];
        EXPECT_EQ(plot.m_xAxis.m_manualMin, p.start);
        EXPECT_EQ(plot.m_xAxis.m_manualMax, p.end);
        // Series follow the data elements in order: 0 temperature, 1 wind direction, 2
        // var_relative_pressure, 3 no_such_probe.
        const D3DGSeries& temperature = plot.m_series[0];
        ASSERT_FALSE(temperature.x.empty()) << p.name;
        // The default point limit is 500: a day of 48 records stays as is, while a month's 30 * 48
        // = 1440 records must be reduced to at most 500 points.
        EXPECT_LE(temperature.x.size(), 500u);
        EXPECT_GE(temperature.x.front(), p.start);
        EXPECT_LE(temperature.x.back(), p.end);
        EXPECT_TRUE(plot.m_series[3].x.empty());  // unknown probe
        // Variations only for a day: 3 hours span 50 pixels there.
        EXPECT_EQ(plot.m_series[2].x.empty(), p.type != kPeriodDay) << p.name;
        const CD3DGBarGraph& bars = *sheet.m_barGraphs[0];
        const CD3DGRadarPlot& rose = *sheet.m_radarPlots[0];
        // Sixteen direction sectors whose shares add up to 100 percent.
        ASSERT_EQ(rose.m_series[0].y.size(), 16u) << p.name;
        EXPECT_NEAR(std::accumulate(rose.m_series[0].y.begin(), rose.m_series[0].y.end(), 0.0), 100,
                    1e-6)
            << p.name;
        const CD3DGCircularGauge& dial = *sheet.m_circularGauges[0];
        // kNoValue is preset so an unanswered query cannot pass by chance.
        float last = kNoValue;
        G().m_core.GetResult(id, kCmdLastValue, kOutdoorTemperature, &last);
        EXPECT_FLOAT_EQ(static_cast<float>(dial.m_needles[0]->m_value), last) << p.name;
        // The second needle is bound to the year's statistic, read here with month and day given
        // as -1.
        EXPECT_FLOAT_EQ(static_cast<float>(dial.m_needles[1]->m_value),
                        Stats().GetStats(MakeStatCode(0x04, kOutdoorTemperature), 2023, -1, -1));
        float humidity = kNoValue;
        G().m_core.GetResult(id, kCmdLastValue, kOutdoorHumidity, &humidity);
        EXPECT_FLOAT_EQ(static_cast<float>(sheet.m_linearGauges[0]->m_needles[0]->m_value),
                        humidity);
        if (p.type == kPeriodYear) {
            // Daily statistics at noon, one per day that has one.
            size_t days = 0;
            // Counts the days whose daily statistic is present; the year series has one point per
            // such day.
            for (int m = 1; m <= 12; ++m) {
                for (int d = 1; d <= DaysOfMonth(2023, m); ++d)
                    days += IsMissing(Stats().GetStats(MakeStatCode(0x00, kOutdoorTemperature),
                                                       2023, m, d))
                                ? 0
                                : 1;
            }
            // Guards against a year where most days lack statistics, which would make the count
            // check weak.
            EXPECT_GT(days, 350u);
            EXPECT_EQ(temperature.x.size(), days);
            EXPECT_EQ(temperature.x[0], LocalTime(2023, 1, 1, 12));
            // Index 40 is the 41st day, the tenth of February (31 January days, then nine), as
            // long as every earlier day has a value.
            EXPECT_FLOAT_EQ(static_cast<float>(temperature.y[40]),
                            Stats().GetStats(MakeStatCode(0x00, kOutdoorTemperature), 2023, 2, 10));
            EXPECT_EQ(plot.m_xAxis.m_labels.m_fixedLabels.front(), "January");
        } else {
            // One bar per record of the period.
            EXPECT_EQ(bars.m_series[0].y.size(), G().m_core.FindContextOrNull(id)
                                                     ->Records()
                                                     .GetPeriodValues(kRelativeRainfall)
                                                     .size());
            EXPECT_EQ(bars.m_series[0].x.front(), 0);
        }
        if (p.type == kPeriodMonth) {
            // A 30-day month gets 31 major ticks, one on every day boundary including both ends,
            // while the last fixed label is the 30th day.
            EXPECT_EQ(plot.m_xAxis.m_ticks.m_majorTicks, 31u);
            EXPECT_EQ(plot.m_xAxis.m_labels.m_fixedLabels.back(), "30");
        }
        // Freed so the shared core does not keep one context per period.
        G().m_core.FreeContext(id);
    }
}

// A custom period of two days is processed with a limit of 40 points, then again with spline
// smoothing on the same context.
TEST_F(GraphStationTest, PointLimitResamplesAndSmoothingReplacesThePoints) {
    const int id = G().Graph(s_full, LocalTime(2023, 6, 14), LocalTime(2023, 6, 16), kPeriodCustom);
    G().SetInt(id, kGraphPointLimit, 40);
    ASSERT_EQ(G().m_core.Process(id, 0, 0), 1);
    const CD3DGLinePlot& plot = *G().Context(id).Stylesheet().m_linePlots[0];
    // 96 half-hourly records into 40 bins of 72 minutes.
    ASSERT_EQ(plot.m_series[0].x.size(), 40u);
    // Two days are 172800 s; 40 bins make 4320 s each, and a bin's point sits at its middle, 2160
    // s after the bin starts.
    EXPECT_DOUBLE_EQ(plot.m_series[0].x[0], LocalTime(2023, 6, 14) + 2160.0);
    // Smoothing: temperatures on a spline of 80 samples, no wind direction.
    G().SetInt(id, kGraphSmoothing, kSmoothingSpline);
    ASSERT_EQ(G().m_core.Process(id, 0, 0), 1);
    // The spline gives at most 80 samples; at least 70 are expected.
    EXPECT_GT(plot.m_series[0].x.size(), 70u);
    EXPECT_LE(plot.m_series[0].x.size(), 80u);
    // Wind direction is dropped when smoothing is on.
    EXPECT_TRUE(plot.m_series[1].x.empty());
    G().m_core.FreeContext(id);
}

// Series bound to statistics names, a yearly wind rose, and the same stylesheet with the
// statistics context detached.
TEST_F(GraphStationTest, StatisticsBoundSeriesAndWindRoseOfAYear) {
    const std::string path = G().WriteStylesheet("stats.xml", R"(<stylesheet>
  <image width="300" height="200"/>
  <lineplot width="300" height="100"><xaxis><ticks autoticks="1"/></xaxis><y1axis/>
    <data><stats_year_max_outdoor_temperature axisbind="y1axis"/>
          <stats_month_min_outdoor_temperature axisbind="y1axis"/></data></lineplot>
  <bargraph width="300" height="100" position-y="100"><xaxis/><y1axis/>
    <data><stats_year_totalrainfall_relative_rainfall axisbind="y1axis"/></data></bargraph>
  <radarplot width="100" height="100"><axis/><data><wind_direction/></data></radarplot>
</stylesheet>)");
    const int id = G().Graph(path, LocalTime(2023, 1, 1), LocalTime(2024, 1, 1), kPeriodYear);
    ASSERT_EQ(G().m_core.Process(id, 0, 0), 1);
    const CStylesheet& sheet = G().Context(id).Stylesheet();
    const D3DGSeries& maxima = sheet.m_linePlots[0]->m_series[0];
    // One yearly maximum per month, with x the month number 1 to 12 rather than a time.
    ASSERT_EQ(maxima.x.size(), 12u);
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(maxima.x[static_cast<size_t>(m - 1)], m);
        EXPECT_FLOAT_EQ(static_cast<float>(maxima.y[static_cast<size_t>(m - 1)]),
                        Stats().GetStats(MakeStatCode(0x04, kOutdoorTemperature), 2023, m, -1));
    }
    // The month containing the middle of the year: July.
    EXPECT_EQ(sheet.m_linePlots[0]->m_series[1].x.size(), 31u);
    // Months as x values carry no fixed labels.
    EXPECT_TRUE(sheet.m_linePlots[0]->m_xAxis.m_labels.m_fixedLabels.empty());
    EXPECT_EQ(sheet.m_barGraphs[0]->m_series[0].y.size(), 12u);
    // The year's distribution, sector k at position (4 - k) mod 16.
    std::vector<float> sx, counts;
    Stats().GetStatsSeries(LocalTime(2023, 1, 1), LocalTime(2024, 1, 1),
                           "stats_year_winddirectiondistribution", &sx, &counts);
    ASSERT_EQ(counts.size(), 16u);
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    ASSERT_GT(total, 0);
    const D3DGSeries& rose = sheet.m_radarPlots[0]->m_series[0];
    ASSERT_EQ(rose.y.size(), 16u);
    // With position (4 - k) mod 16: sector 4 goes to 0, sector 0 to 4, and sector 15 to (4 - 15)
    // mod 16 = 5.
    EXPECT_NEAR(rose.y[0], counts[4] * 100 / total, 1e-4);
    EXPECT_NEAR(rose.y[4], counts[0] * 100 / total, 1e-4);
    EXPECT_NEAR(rose.y[5], counts[15] * 100 / total, 1e-4);

    // Without a statistics context every statistics series stays empty.
    const int alone = G().Graph(path, LocalTime(2023, 1, 1), LocalTime(2024, 1, 1), kPeriodYear);
    // -1 detaches the clone from the statistics context it inherited from the common context.
    G().SetInt(alone, kCmdStatsContext, -1);
    ASSERT_EQ(G().m_core.Process(alone, 0, 0), 1);
    const CStylesheet& bare = G().Context(alone).Stylesheet();
    EXPECT_TRUE(bare.m_linePlots[0]->m_series[0].x.empty());
    EXPECT_TRUE(bare.m_barGraphs[0]->m_series[0].y.empty());
    EXPECT_TRUE(bare.m_radarPlots[0]->m_series[0].y.empty());
    G().m_core.FreeContext(alone);
    G().m_core.FreeContext(id);
}

// Inquiry before any rendering, a Process with no output format, saving to a file, and the traced
// method names.
TEST_F(GraphStationTest, FileResultAndMissingOutputFlag) {
    const int id = G().Graph(s_full, LocalTime(2023, 6, 14), LocalTime(2023, 6, 15), kPeriodDay);
    int32_t width = -1;
    // No stylesheet is loaded yet, so Inquire answers false and leaves the value as it was.
    EXPECT_FALSE(G().Context(id).Inquire(kGraphImageWidth, 0, &width));
    G().m_core.Inquire(id, kGraphImageWidth, 0, &width);
    EXPECT_EQ(width, -1);
    // kGraphImageBytes alone names no encoder; the test expects code 19 with that exact message.
    try {
        G().m_core.Process(id, kGraphImageBytes, 0);
        FAIL() << "no output flag";
    } catch (const CCoreException& e) {
        EXPECT_EQ(e.GetCode(), 19);
        EXPECT_EQ(e.GetMessage(), "Invalid control flag");
    }
    // Rendered all the same.
    EXPECT_TRUE(G().Context(id).Inquire(kGraphImageWidth, 0, &width));
    EXPECT_EQ(width, 640);
    int32_t height = 0, image = 0;
    G().m_core.Inquire(id, kGraphImageHeight, 0, &height);
    G().m_core.Inquire(id, kGraphImageId, 0, &image);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(image, G().Context(id).Stylesheet().GetImageId());

    // Encodes a PNG; the file itself is written only by the GetResult call below.
    ASSERT_EQ(G().m_core.Process(id, static_cast<int>(kGraphSaveFile | kGraphPng), 0), 1);
    const std::string file = G().m_home.File("graph.png");
    // The file is prefilled with longer content so that byte equality with the encoding proves it
    // was truncated, not overwritten in place.
    std::ofstream(file) << "an older and much longer picture than the new one ..........";
    G().m_core.GetResult(id, kGraphSaveFile, 0, const_cast<char*>(file.c_str()));
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> written((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
    // The saved file and the in-memory result are the same encoding, byte for byte.
    EXPECT_EQ(written, G().Bytes(id));
    EXPECT_EQ(Decode(written).format, FIF_PNG);
    // A folder that does not exist is an error the user can act on.
    const std::string bad = G().m_home.File("no/such/folder/graph.png");
    try {
        G().m_core.GetResult(id, kGraphSaveFile, 0, const_cast<char*>(bad.c_str()));
        FAIL() << "unwritable file";
    } catch (const CCoreException& e) {
        // The test expects code 1 with the bad path quoted in the message.
        EXPECT_EQ(e.GetCode(), 1);
        EXPECT_NE(e.GetMessage().find(bad), std::string::npos);
    }
    // The context is freed before the log is read, so UnloadStylesheet has run and been traced.
    G().m_core.FreeContext(id);
    // CStatsContext::GetStats appears because the full stylesheet has a needle bound to a year
    // statistic.
    const std::string log = G().Log();
    for (const char* name :
         {"CGraphicContext::Process", "CGraphicContext::Inquire", "CGraphicContext::GetResult",
          "CGraphicContext::RenderGraph", "CGraphicContext::UpdateTemplateData",
          "CGraphicContext::RestoreStylesheetFields", "CGraphicContext::UpdateLineplots",
          "CGraphicContext::UpdateBarGraph", "CGraphicContext::UpdateRadarPlots",
          "CGraphicContext::UpdateCircularGauges", "CGraphicContext::UpdateLinearGauges",
          "CGraphicContext::FillLineplotValues", "CGraphicContext::FillLineplotVariations",
          "CGraphicContext::LoadStylesheet", "CGraphicContext::UnloadStylesheet",
          "CGraphicContext::SaveImageInMemory", "CStatsContext::GetStats"})
        EXPECT_NE(log.find(name), std::string::npos) << name;
}

// Every stylesheet shipped with the program renders over a real station,
// at the size it declares, with every template token answered. Set
// NB_GALLERY_DIR to keep the pictures (PNG) for a look.
TEST_F(GraphStationTest, ShippedStylesheetsRenderCompletely) {
    struct Sheet {
        const char* file;
        uint32_t start, end;
        int type;
    };
    const uint32_t day = LocalTime(2023, 6, 14);
    const Sheet sheets[] = {
        {"tab-full-graph.xml", day, LocalTime(2023, 6, 15), kPeriodDay},
        {"day-graph.xml", day, LocalTime(2023, 6, 15), kPeriodDay},
        {"week-graph.xml", LocalTime(2023, 6, 12), LocalTime(2023, 6, 19), kPeriodWeek},
        {"month-graph.xml", LocalTime(2023, 6, 1), LocalTime(2023, 7, 1), kPeriodMonth},
        {"year-graph.xml", LocalTime(2023, 1, 1), LocalTime(2024, 1, 1), kPeriodYear},
        {"wind-rose.xml", LocalTime(2023, 6, 1), LocalTime(2023, 7, 1), kPeriodMonth},
        {"gauges.xml", day, LocalTime(2023, 6, 15), kPeriodDay},
        {"Notifier.xml", day, LocalTime(2023, 6, 15), kPeriodDay},
    };
    // When unset, no picture files are written.
    const char* gallery = std::getenv("NB_GALLERY_DIR");
    for (const Sheet& sheet : sheets) {
        // Every failure below names the stylesheet it came from.
        SCOPED_TRACE(sheet.file);
        const int id = G().Graph(std::string(NB_STYLESHEETS_DIR "/") + sheet.file, sheet.start,
                                 sheet.end, sheet.type);
        ASSERT_EQ(G().m_core.Process(id, static_cast<int>(kGraphImageBytes | kGraphPng), 0), 1);
        const std::vector<unsigned char> png = G().Bytes(id);
        const CStylesheet& loaded = G().Context(id).Stylesheet();
        const Decoded d = Decode(png);
        EXPECT_EQ(d.format, FIF_PNG);
        // The picture must have the size the stylesheet itself declares.
        EXPECT_EQ(d.width, static_cast<unsigned>(loaded.GetWidth()));
        EXPECT_EQ(d.height, static_cast<unsigned>(loaded.GetHeight()));

        // Every text a viewer sees, gathered so that template tokens can be checked across all
        // element kinds.
        std::vector<const CD3DGText*> texts;
        for (const CD3DGFrame* frame : loaded.m_frames)
            texts.push_back(&frame->m_title);
        for (const CD3DGTextBox* box : loaded.m_textBoxes)
            texts.push_back(&box->m_text);
        for (const CD3DGLinePlot* plot : loaded.m_linePlots) {
            texts.push_back(&plot->m_title);
            EXPECT_FALSE(plot->m_series.empty());
            // The X axis shows times: a label format there is a time format.
            const std::string& timeFormat = plot->m_xAxis.m_labels.m_format;
            EXPECT_TRUE(timeFormat.empty() || timeFormat.find('%') != std::string::npos)
                << "X axis label format " << timeFormat;
            // Each series covers its period, give or take a tenth of it.
            const double slack = (sheet.end - sheet.start) / 10.0;
            for (const D3DGSeries& series : plot->m_series) {
                // ASSERT leaves the whole test, so later stylesheets are not checked after an
                // empty series.
                ASSERT_FALSE(series.x.empty()) << series.binding;
                EXPECT_LE(series.x.front(), sheet.start + slack) << series.binding;
                EXPECT_GE(series.x.back(), sheet.end - slack) << series.binding;
            }
        }
        for (const CD3DGRadarPlot* plot : loaded.m_radarPlots) {
            texts.push_back(&plot->m_title);
            for (const D3DGSeries& series : plot->m_series)
                EXPECT_EQ(series.y.size(), 16u) << series.binding;
        }
        for (const CD3DGCircularGauge* gauge : loaded.m_circularGauges) {
            texts.push_back(&gauge->m_title);
            texts.push_back(&gauge->m_axis.m_title);
        }
        for (const CD3DGLinearGauge* gauge : loaded.m_linearGauges) {
            texts.push_back(&gauge->m_title);
            texts.push_back(&gauge->m_axis.m_title);
        }
        EXPECT_FALSE(texts.empty());
        // A '$' left over means a template token was not replaced. The checks also reject any text
        // containing "ERROR" or the letters "NA" anywhere.
        for (const CD3DGText* text : texts) {
            EXPECT_EQ(text->m_text.find('$'), std::string::npos) << text->m_text;
            EXPECT_EQ(text->m_text.find("ERROR"), std::string::npos) << text->m_text;
            EXPECT_EQ(text->m_text.find("NA"), std::string::npos) << text->m_text;
        }
        if (gallery != nullptr) {
            // Drops the last four characters, the ".xml": gauges.xml becomes gauges.png in the
            // gallery folder.
            const std::string name = std::string(sheet.file);
            std::ofstream(std::string(gallery) + "/" + name.substr(0, name.size() - 4) + ".png",
                          std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()),
                       static_cast<std::streamsize>(png.size()));
        }
        G().m_core.FreeContext(id);
    }
}

// Small hand-made records from the test plugin.
class GraphFixtureTest : public ::testing::Test {
  protected:
    static constexpr uint32_t kT0 = 1686700800;  // 2023-06-14 00:00 UTC

    // Each test gets its own GraphCore with the test plugin reading records.txt from m_data; the
    // rows are written by the test itself before processing.
    void SetUp() override {
        ASSERT_EQ(g.m_core.LoadPlugin(kSource0, kTestPlugin.c_str(), nullptr), 1);
        g.SetText(g.m_common, kCmdSource | kSource0, g.m_data.File("records.txt"));
    }
    // Replaces the whole file; the plugin reads it when a context next processes.
    void WriteRecords(const std::string& rows) {
        std::ofstream(g.m_data.File("records.txt"), std::ios::binary) << rows;
    }
    GraphCore g;
};

TEST_F(GraphFixtureTest, CommandsCloningAndErrors) {
    const std::string path = g.WriteStylesheet("a.xml", kFullStylesheet);
    const int id = g.Graph(path, kT0, kT0 + 86400, kPeriodDay);
    // A value that is not a smoothing mode is refused with 0 and leaves the mode unchanged.
    int32_t mode = 1030;
    EXPECT_EQ(g.Context(id).Control(kGraphSmoothing, 0, &mode), 0);
    EXPECT_EQ(g.Context(id).GetSmoothing(), kSmoothingNone);
    mode = kSmoothingSpline;
    EXPECT_EQ(g.Context(id).Control(kGraphSmoothing, 0, &mode), 1);
    EXPECT_EQ(g.Context(id).GetSmoothing(), kSmoothingSpline);
    g.SetInt(id, kGraphPointLimit, 123);
    int32_t limit = 0, size = 0;
    EXPECT_TRUE(g.Context(id).Inquire(kGraphPointLimit, 0, &limit));
    EXPECT_EQ(limit, 123);
    // The size query gives the path's length; the string is sized to it so the second Inquire
    // fills it exactly.
    EXPECT_TRUE(g.Context(id).Inquire(kGraphStylesheet, kSizeQuery, &size));
    std::string text(static_cast<size_t>(size), '\0');
    g.m_core.Inquire(id, kGraphStylesheet, 0, text.data());
    EXPECT_EQ(text, path);
    // A clone of a graphic context keeps these; of a plain one, defaults.
    const int clone = g.m_core.CloneContext(id, kContextGraphic);
    EXPECT_EQ(g.Context(clone).GetPointLimit(), 123);
    EXPECT_EQ(g.Context(clone).GetSmoothing(), kSmoothingSpline);
    EXPECT_EQ(g.Context(clone).GetStylesheetPath(), path);
    // The clone copies the settings but not the loaded stylesheet; it loads on its own first
    // Process.
    EXPECT_FALSE(g.Context(clone).Stylesheet().IsLoaded());
    const int fresh = g.m_core.CloneContext(g.m_common, kContextGraphic);
    // A clone of the plain common context gets the defaults: 500 points, no smoothing, no path.
    EXPECT_EQ(g.Context(fresh).GetPointLimit(), 500);
    EXPECT_EQ(g.Context(fresh).GetSmoothing(), kSmoothingNone);
    EXPECT_EQ(g.Context(fresh).GetStylesheetPath(), "");
    // No stylesheet, or one that does not exist: code 2.
    WriteRecords("probes 5\n" + std::to_string(kT0 + 300) + " 20\n");
    // The empty path and a path to no file both give code 2.
    for (const std::string& sheet : {std::string(), g.m_home.File("missing.xml")}) {
        g.SetText(fresh, kGraphStylesheet, sheet);
        try {
            g.m_core.Process(fresh, 0, 0);
            FAIL() << sheet;
        } catch (const CCoreException& e) {
            EXPECT_EQ(e.GetCode(), 2) << sheet;
        }
    }
    // Reload: the stylesheet is read again from disk.
    ASSERT_EQ(g.m_core.Process(id, 0, 0), 1);
    // a.xml is rewritten after it was loaded; the Reload command alone, with no Process, makes the
    // new width of 50 visible.
    g.WriteStylesheet("a.xml", R"(<stylesheet><image width="50" height="40"/></stylesheet>)");
    EXPECT_EQ(g.m_core.Control(id, kGraphReload, 0, nullptr), 1);
    int32_t width = 0;
    g.m_core.Inquire(id, kGraphImageWidth, 0, &width);
    EXPECT_EQ(width, 50);
    // Reload reads the requested path, also when it names another file.
    g.SetText(
        id, kGraphStylesheet,
        g.WriteStylesheet("b.xml", R"(<stylesheet><image width="70" height="30"/></stylesheet>)"));
    EXPECT_EQ(g.m_core.Control(id, kGraphReload, 0, nullptr), 1);
    g.m_core.Inquire(id, kGraphImageWidth, 0, &width);
    EXPECT_EQ(width, 70);
    // An empty path unloads the stylesheet before failing: nothing stale
    // is left to answer for the graph.
    g.SetText(id, kGraphStylesheet, "");
    EXPECT_THROW(g.m_core.Process(id, 0, 0), CCoreException);
    EXPECT_FALSE(g.Context(id).Stylesheet().IsLoaded());
    // Preset so that an untouched value is visible.
    width = -1;
    EXPECT_FALSE(g.Context(id).Inquire(kGraphImageWidth, 0, &width));
    EXPECT_EQ(width, -1);
}

TEST_F(GraphFixtureTest, WithoutRasterizerProcessSaysWhatToDo) {
    // A second core, built without a rasterizer, that points NIMBULO_HOME at its own home.
    GraphCore bare(false);
    ASSERT_EQ(bare.m_core.LoadPlugin(kSource0, kTestPlugin.c_str(), nullptr), 1);
    const int id =
        bare.Graph(bare.WriteStylesheet("a.xml", kFullStylesheet), kT0, kT0 + 86400, kPeriodDay);
    try {
        bare.m_core.Process(id, static_cast<int>(kGraphImageBytes | kGraphPng), 0);
        FAIL() << "rendered without a rasterizer";
    } catch (const CCoreException& e) {
        EXPECT_EQ(e.GetCode(), 1);
        // The message names the call that would have set the rasterizer up.
        EXPECT_NE(e.GetMessage().find("InitD3DGraph"), std::string::npos);
    }
}

TEST_F(GraphFixtureTest, LoadedStylesheetsOutliveARasterizerReset) {
    // The program resets the rasterizer after a lost device; contexts that
    // had loaded their stylesheet keep rendering with the same objects.
    WriteRecords("probes 5\n" + std::to_string(kT0 + 300) + " 20\n" + std::to_string(kT0 + 600) +
                 " 21\n");
    const int id =
        g.Graph(g.WriteStylesheet("a.xml", kFullStylesheet), kT0, kT0 + 86400, kPeriodDay);
    ASSERT_EQ(g.m_core.Process(id, static_cast<int>(kGraphImageBytes | kGraphPng), 0), 1);
    const std::vector<unsigned char> before = g.Bytes(id);
    // The image id indexes the core's image table; after a reset the same id draws the same bytes.
    const int imageId = g.Context(id).Stylesheet().GetImageId();
    g.m_core.ResetD3DGraph();
    ASSERT_EQ(g.m_core.Process(id, static_cast<int>(kGraphImageBytes | kGraphPng), 0), 1);
    EXPECT_EQ(g.Context(id).Stylesheet().GetImageId(), imageId);
    EXPECT_EQ(g.Bytes(id), before);
    g.m_core.FreeContext(id);  // unloads its image from the table the core kept
}

// Rows at 600, 1200 and 1800 s after kT0; the first period ends at 1500 s, so it holds only the
// first two.
TEST_F(GraphFixtureTest, NeedlesKeepTheirValueWhenTheLastReadingIsMissing) {
    const std::string path = g.WriteStylesheet("g.xml", R"(<stylesheet>
  <image width="200" height="100"/>
  <circulargauge width="100" height="100"><axis min="0" max="40"/>
    <index><current_outdoor_temperature/><current_outdoor_humidity/><current_no_such/>
           <last_outdoor_temperature/><stats_year_max_outdoor_temperature/></index>
  </circulargauge>
</stylesheet>)");
    std::ostringstream rows;
    rows << "probes 5 7\n"
         << kT0 + 600 << " 18.5 60\n"
         << kT0 + 1200 << " 19.5 62\n"
         << kT0 + 1800 << " NA 64\n";
    WriteRecords(rows.str());
    const int id = g.Graph(path, kT0, kT0 + 1500, kPeriodCustom);
    ASSERT_EQ(g.m_core.Process(id, 0, 0), 1);
    // Needles follow the index elements in order: current temperature, current humidity, unknown
    // probe, last temperature, statistic.
    const auto& needles = g.Context(id).Stylesheet().m_circularGauges[0]->m_needles;
    EXPECT_DOUBLE_EQ(needles[0]->m_value, 19.5);
    EXPECT_DOUBLE_EQ(needles[1]->m_value, 62);
    EXPECT_DOUBLE_EQ(needles[3]->m_value, 19.5);
    // The next record has no temperature: those needles stay.
    g.SetPeriod(id, kT0, kT0 + 2000, kPeriodCustom);
    ASSERT_EQ(g.m_core.Process(id, 0, 0), 1);
    EXPECT_DOUBLE_EQ(needles[0]->m_value, 19.5);
    EXPECT_DOUBLE_EQ(needles[1]->m_value, 64);
    EXPECT_DOUBLE_EQ(needles[2]->m_value, 0);  // unknown probe: untouched
    EXPECT_DOUBLE_EQ(needles[3]->m_value, 19.5);
    // Fixture cores never get a statistics context, so statistic needles keep 0.
    EXPECT_DOUBLE_EQ(needles[4]->m_value, 0);  // no statistics context
}

// Twelve records ten minutes apart: directions from the table for the first six, then 90; pressure
// 1010 for the first five, then NA; temperature 15 to 18 in turn.
TEST_F(GraphFixtureTest, WindRoseOfADayCountsTheDirections) {
    const std::string path = g.WriteStylesheet("r.xml", R"(<stylesheet>
  <image width="200" height="200"/>
  <radarplot width="200" height="200"><axis/><data><wind_direction/><outdoor_temperature/></data></radarplot>
  <lineplot width="200" height="100"><xaxis/><y1axis/>
    <data><wind_direction axisbind="y1axis"/><relative_pressure axisbind="y1axis"/>
          <outdoor_temperature axisbind="y1axis"/></data></lineplot>
</stylesheet>)");
    std::ostringstream rows;
    rows << "probes 10 1 5\n";
    // With 16 sectors of 22.5 degrees: 90 is sector 4 (eight times in all), 350 and 0 both fall in
    // sector 0, 45 is sector 2, and 67.5 is sector 3.
    const float directions[] = {90, 90, 350, 0, 45, 67.5f};
    for (int i = 0; i < 12; ++i)
        rows << kT0 + 600 * (i + 1) << " " << (i < 6 ? directions[i] : 90) << " "
             << (i < 5 ? "1010" : "NA") << " " << 15 + i % 4 << "\n";
    WriteRecords(rows.str());
    const int id = g.Graph(path, kT0, kT0 + 86400, kPeriodDay);
    ASSERT_EQ(g.m_core.Process(id, 0, 0), 1);
    const CStylesheet& sheet = g.Context(id).Stylesheet();
    const D3DGSeries& rose = sheet.m_radarPlots[0]->m_series[0];
    ASSERT_EQ(rose.y.size(), 16u);
    // East (compass 4) at position 0, north (0) at 4, NE (2) at 2, ENE (3) at 1.
    EXPECT_NEAR(rose.y[0], 8 * 100.0 / 12, 1e-9);
    EXPECT_NEAR(rose.y[4], 2 * 100.0 / 12, 1e-9);
    EXPECT_NEAR(rose.y[2], 100.0 / 12, 1e-9);
    EXPECT_NEAR(rose.y[1], 100.0 / 12, 1e-9);
    // A rose is made only from wind direction; the temperature series stays empty.
    EXPECT_TRUE(sheet.m_radarPlots[0]->m_series[1].y.empty());
    // Smoothing: no wind direction curve, too few pressure points (5) for
    // the zero-aware spline, temperatures on the plain spline.
    g.SetInt(id, kGraphSmoothing, kSmoothingSpline);
    ASSERT_EQ(g.m_core.Process(id, 0, 0), 1);
    const CD3DGLinePlot& plot = *sheet.m_linePlots[0];
    EXPECT_TRUE(plot.m_series[0].x.empty());
    EXPECT_TRUE(plot.m_series[1].x.empty());
    ASSERT_FALSE(plot.m_series[2].x.empty());
    EXPECT_GE(plot.m_series[2].x.front(), kT0 + 600);
    // The smoothed temperature stays within the records' time span, from the first row at 600 s to
    // the twelfth at 12 * 600 = 7200 s.
    EXPECT_LE(plot.m_series[2].x.back(), kT0 + 7200);
}

TEST_F(GraphFixtureTest, PresentingRendersAgainAfterAnotherContextRendered) {
    // A stylesheet of one frame filled with a single colour, so the centre pixel shows which graph
    // was drawn.
    auto frame = [](const char* colour) {
        return std::string(
                   "<stylesheet><image width=\"100\" height=\"80\"/>"
                   "<frame width=\"100\" height=\"80\"><background color=\"") +
               colour + "\"/></frame></stylesheet>";
    };
    WriteRecords("probes 5\n" + std::to_string(kT0 + 300) + " 20\n");
    const int red =
        g.Graph(g.WriteStylesheet("red.xml", frame("FFFF0000")), kT0, kT0 + 86400, kPeriodDay);
    const int blue =
        g.Graph(g.WriteStylesheet("blue.xml", frame("FF0000FF")), kT0, kT0 + 86400, kPeriodDay);
    ASSERT_EQ(g.m_core.Process(red, 0, 0), 1);
    ASSERT_EQ(g.m_core.Process(blue, 0, 0), 1);
    // Blue rendered after red, so the core's counter has moved past red's stamp.
    EXPECT_NE(g.Context(red).GetRenderStamp(), g.m_core.GetRenderCounter());
    CCapture capture;
    GraphPresentBlock block{&capture, 7, 9, 0, 0, 100, 80};
    // Presenting red draws it again, because its stamp is behind the counter, and then hands the
    // pixels to the capture at x 7, y 9.
    ASSERT_EQ(g.m_core.GetResult(red, kGraphPresent, 0, &block), 1);
    EXPECT_EQ(capture.m_calls, 1);
    EXPECT_EQ(capture.m_width, 100);
    EXPECT_EQ(capture.m_height, 80);
    EXPECT_EQ(capture.m_x, 7);
    EXPECT_EQ(capture.m_y, 9);
    EXPECT_EQ(capture.m_centre, 0xFFFF0000u);
    // The stamp is brought up to the counter by that drawing.
    EXPECT_EQ(g.Context(red).GetRenderStamp(), g.m_core.GetRenderCounter());
    // Nothing drew since: presenting again does not render.
    const int counter = g.m_core.GetRenderCounter();
    g.m_core.GetResult(red, kGraphPresent, 0, &block);
    EXPECT_EQ(g.m_core.GetRenderCounter(), counter);
    EXPECT_EQ(capture.m_centre, 0xFFFF0000u);
    // Red drew last, so presenting blue draws again and moves the counter by exactly one.
    g.m_core.GetResult(blue, kGraphPresent, 0, &block);
    EXPECT_EQ(capture.m_centre, 0xFF0000FFu);
    EXPECT_EQ(g.m_core.GetRenderCounter(), counter + 1);
}

// Pictures that are only encoded are drawn outside the core's lock. Two
// threads draw their own graphs again and again while a third changes the
// source list of every context (between two names of the same archive
// folder, so that the pictures must not change), clones and frees contexts
// and rebuilds the rasterizer: every picture must be the one drawn alone.
TEST_F(GraphStationTest, TwoThreadsDrawWhileAThirdChangesTheSources) {
    GraphCore& g = G();
    // Two source strings naming one folder, the second through a symlink in m_home, so switching
    // between them never changes the data read.
    const std::string original = g.m_data.Path() + "/*.*;";
    const std::string alias = g.m_home.File("alias");
    std::filesystem::create_directory_symlink(g.m_data.Path(), alias);
    const std::string aliased = alias + "/*.*;";

    // Each thread writes only its own Drawer; the main thread reads them after join.
    struct Drawer {
        int id = -1;
        uint32_t format = 0;
        std::vector<unsigned char> alone;
        int matching = 0;
        std::string failure;
    };
    Drawer drawers[2];
    drawers[0].id = g.Graph(s_full, LocalTime(2023, 6, 14), LocalTime(2023, 6, 15), kPeriodDay);
    drawers[0].format = kGraphPng;
    drawers[1].id = g.Graph(std::string(NB_STYLESHEETS_DIR "/tab-full-graph.xml"),
                            LocalTime(2023, 3, 1), LocalTime(2023, 4, 1), kPeriodMonth);
    drawers[1].format = kGraphJpeg;
    // Reference pictures, each drawn with no other thread running; more than 1000 bytes rules out
    // an empty result.
    for (Drawer& d : drawers) {
        ASSERT_EQ(g.m_core.Process(d.id, static_cast<int>(kGraphImageBytes | d.format), 0), 1);
        d.alone = g.Bytes(d.id);
        ASSERT_GT(d.alone.size(), 1000u);
    }

    constexpr int kRounds = 6;
    // The changer keeps working until both drawer threads have finished their rounds.
    std::atomic<int> running{2};
    std::vector<std::thread> threads;
    for (Drawer& d : drawers) {
        threads.emplace_back([&g, &d, &running] {
            try {
                for (int round = 0; round < kRounds; ++round) {
                    // The return value is not checked; the byte comparison decides whether the
                    // round counts.
                    g.m_core.Process(d.id, static_cast<int>(kGraphImageBytes | d.format), 0);
                    if (g.Bytes(d.id) == d.alone)
                        ++d.matching;
                }
            } catch (const CCoreException& e) {
                d.failure = e.GetMessage();
            }
            --running;
        });
    }
    int changes = 0;
    std::string changerFailure;
    try {
        while (running > 0) {
            // Alternates between the two names on every change; kBroadcastContext applies the
            // source to every context.
            const std::string& source = changes % 2 == 0 ? aliased : original;
            g.m_core.Control(kBroadcastContext, kCmdSource | kSource0, 0,
                             const_cast<char*>(source.c_str()));
            // Clones one drawer's context and frees it at once, while that context may be drawing.
            const int clone = g.m_core.CloneContext(drawers[changes % 2].id, kContextGraphic);
            g.m_core.FreeContext(clone);
            // Every fifth change (4, 9, 14, ...) also rebuilds the rasterizer.
            if (changes % 5 == 4)
                g.m_core.ResetD3DGraph();
            ++changes;
        }
    } catch (const CCoreException& e) {
        changerFailure = e.GetMessage();
    }
    for (std::thread& t : threads)
        t.join();
    // Restores the original source on every context, since the core is shared with later tests.
    g.SetText(kBroadcastContext, kCmdSource | kSource0, original);

    EXPECT_EQ(changerFailure, "");
    EXPECT_GT(changes, 0);
    for (const Drawer& d : drawers) {
        EXPECT_EQ(d.failure, "");
        // Every round of each thread must give the same bytes as the drawing done alone.
        EXPECT_EQ(d.matching, kRounds) << "context " << d.id;
        g.m_core.FreeContext(d.id);
    }
}

// A web server on 127.0.0.1 that answers one picture, but only once the
// test lets it.
class CHeldPictureServer {
  public:
    // The zeroed address asks for port 0, so the system picks a free port, which getsockname reads
    // back; the serving thread starts only once m_port is known.
    explicit CHeldPictureServer(std::vector<unsigned char> body) : m_body(std::move(body)) {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 4);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // Release first so a Serve waiting to answer can finish; shutdown wakes an accept still
    // waiting, which then returns negative; joining before close keeps Serve from using a closed
    // socket.
    ~CHeldPictureServer() {
        Release();
        shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        close(m_socket);
    }
    std::string Address() const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/picture.png";
    }
    // Waits until the request came in.
    void WaitForRequest() {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate also covers a request that arrived before this wait began.
        m_changed.wait(lock, [this] { return m_requested; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    // True only after both writes are done and the client socket is closed.
    bool Answered() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_answered;
    }

  private:
    // Serves exactly one connection. The request is read a byte at a time up to the blank line
    // that ends the headers; any body is ignored.
    void Serve() {
        const int client = accept(m_socket, nullptr, nullptr);
        if (client < 0)
            return;
        std::string request;
        char c;
        while (request.find("\r\n\r\n") == std::string::npos && read(client, &c, 1) == 1)
            request += c;
        // The lock is held from here to the end, so m_answered is set under it and Answered never
        // sees it early.
        std::unique_lock<std::mutex> lock(m_lock);
        m_requested = true;
        m_changed.notify_all();
        // Blocks until Release, holding back the answer the client is waiting for.
        m_changed.wait(lock, [this] { return m_released; });
        const std::string header =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) +
            "\r\nConnection: close\r\n\r\n";
        (void)!write(client, header.data(), header.size());
        (void)!write(client, m_body.data(), m_body.size());
        close(client);
        m_answered = true;
    }

    std::vector<unsigned char> m_body;
    int m_socket;
    int m_port = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Guarded by m_lock and signalled through m_changed.
    bool m_requested = false, m_released = false, m_answered = false;
    std::thread m_thread;
};

// RGBQUAD fields run blue, green, red, reserved, so {0, 0xFF, 0, 0} is pure green.
std::vector<unsigned char> GreenPng() {
    Bitmap bitmap(FreeImage_Allocate(8, 8, 24), FreeImage_Unload);
    RGBQUAD green{0, 0xFF, 0, 0};
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x)
            FreeImage_SetPixelColor(bitmap.get(), x, y, &green);
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_PNG, bitmap.get(), memory, 0);
    BYTE* data = nullptr;
    DWORD size = 0;
    // The acquired pointer refers into the memory stream, so the bytes are copied into the vector
    // before the stream is closed.
    FreeImage_AcquireMemory(memory, &data, &size);
    std::vector<unsigned char> bytes(data, data + size);
    FreeImage_CloseMemory(memory);
    return bytes;
}

// The centre pixel of an encoded picture, as 0xRRGGBB.
uint32_t CentreColour(std::vector<unsigned char> bytes) {
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    Bitmap bitmap(FreeImage_LoadFromMemory(FreeImage_GetFileTypeFromMemory(memory, 0), memory, 0),
                  FreeImage_Unload);
    FreeImage_CloseMemory(memory);
    // 0xFFFFFFFF lies outside the 24-bit range a pixel can give, so an unreadable picture never
    // matches any colour.
    if (!bitmap)
        return 0xFFFFFFFFu;
    RGBQUAD pixel{};
    FreeImage_GetPixelColor(bitmap.get(), FreeImage_GetWidth(bitmap.get()) / 2,
                            FreeImage_GetHeight(bitmap.get()) / 2, &pixel);
    // A pure blue pixel packs to 0x0000FF, a pure green one to 0x00FF00.
    return (uint32_t{pixel.rgbRed} << 16) | (uint32_t{pixel.rgbGreen} << 8) | pixel.rgbBlue;
}

// While one graph waits for its background picture from a slow server, the
// core still serves: another graph is drawn and encoded, contexts are
// cloned and set, and the waiting graph then gets its picture.
TEST_F(GraphFixtureTest, AGraphWaitingForItsPictureHoldsUpNoOtherGraph) {
    WriteRecords("probes 5\n" + std::to_string(kT0 + 300) + " 20\n");
    CHeldPictureServer server(GreenPng());
    // The frame's background is a texture fetched from the held server and stretched over the
    // frame.
    const int slow =
        g.Graph(g.WriteStylesheet("slow.xml",
                                  "<stylesheet><image width=\"100\" height=\"80\"/>"
                                  "<frame width=\"100\" height=\"80\"><background "
                                  "texture=\"" +
                                      server.Address() + "\" stretch=\"1\"/></frame></stylesheet>"),
                kT0, kT0 + 86400, kPeriodDay);
    const int quick = g.Graph(g.WriteStylesheet("quick.xml",
                                                "<stylesheet><image width=\"100\" height=\"80\"/>"
                                                "<frame width=\"100\" height=\"80\"><background "
                                                "color=\"FF0000FF\"/></frame></stylesheet>"),
                              kT0, kT0 + 86400, kPeriodDay);
    std::string slowFailure;
    // The slow graph is processed on its own thread, where it blocks until the server answers.
    std::thread waiting([&] {
        try {
            g.m_core.Process(slow, static_cast<int>(kGraphImageBytes | kGraphPng), 0);
        } catch (const CCoreException& e) {
            slowFailure = e.GetMessage();
        }
    });
    // After this the slow graph is surely in the middle of its download.
    server.WaitForRequest();
    ASSERT_EQ(g.m_core.Process(quick, static_cast<int>(kGraphImageBytes | kGraphPng), 0), 1);
    const int clone = g.m_core.CloneContext(quick, kContextGraphic);
    g.SetInt(clone, kGraphPointLimit, 200);
    g.m_core.FreeContext(clone);
    // Read before Release: false proves the quick graph, the clone and the setting were all done
    // while the slow picture was still held back.
    const bool answeredBefore = server.Answered();
    server.Release();
    waiting.join();

    EXPECT_FALSE(answeredBefore) << "the other graph waited for the slow one";
    EXPECT_EQ(CentreColour(g.Bytes(quick)), 0x0000FFu);
    EXPECT_EQ(slowFailure, "");
    // The slow graph's centre comes from the stretched green texture.
    EXPECT_EQ(CentreColour(g.Bytes(slow)), 0x00FF00u);
}

}  // namespace
