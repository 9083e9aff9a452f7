// The published statistics files built from hand-made figures: the file
// writer, compass texts, the XML documents' kind rules and the NOAA
// summaries' missing values, day counts and unit limits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PinnedTimeZone.h"
#include "StatsTestHost.h"
#include "TempDir.h"
#include "Units.h"
#include "stats/StatsFileWriter.h"
#include "stats/StatsNoaa.h"
#include "stats/StatsNode.h"
#include "stats/StatsText.h"
#include "stats/StatsXml.h"

namespace {

// Splits on '\n' only, so any CR would stay at a line's end. The builders here return bare LF,
// which is why lines compare exactly; the CR LF ending is added only by the file writer tested
// below.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Turns WeatherDay's 200° wind direction into the cosine and sine sums a direction probe keeps in
// sum and sum2.
constexpr double kRadiansPerDegree = 0.017453292519943295;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A tree of hand-made figures: the root, a year, a month and days added on
// demand, in the host's time zone.
class StatsFilesTest : public ::testing::Test {
  protected:
    // Finds or creates the year under the root, then the month under that year. Repeated calls for
    // one month therefore return the same node, and days added later land in it. The static_cast
    // relies on month keys only ever being adopted as CMonthStats, which holds while this helper
    // is their only creator.
    CMonthStats* Month(int year, int month) {
        CBaseStats* y = root.FindChild(year);
        if (y == nullptr)
            y = root.AdoptChild(year, std::make_unique<CYearStats>(&host, &root, year));
        CBaseStats* m = y->FindChild(month);
        if (m == nullptr)
            m = y->AdoptChild(month, std::make_unique<CMonthStats>(&host, y, year, month));
        return static_cast<CMonthStats*>(m);
    }
    // Builds a new CDayStats on every call and hands it to AdoptChild. Month runs first so the
    // year and month parents exist. Each test creates a given day only once.
    CDayStats* Day(int year, int month, int day) {
        CMonthStats* m = Month(year, month);
        return static_cast<CDayStats*>(
            m->AdoptChild(day, std::make_unique<CDayStats>(&host, m, year, month, day)));
    }
    // A day with an outdoor max and min, rain and wind.
    CDayStats* WeatherDay(int year, int month, int day, float max, float min, float rain) {
        CDayStats* d = Day(year, month, day);
        NodeFigures& f = d->Figures();
        // The max at 15:00 and min at 06:00 become the HH:MM columns of the NOAA day lines. The
        // mean is their midpoint: 33 and 12 give 22.5.
        ProbeStats& t = f.probes[kOutdoorTemperature];
        t.hasData = 1;
        t.max = max;
        t.maxTime = LocalTime(year, month, day, 15);
        t.min = min;
        t.minTime = LocalTime(year, month, day, 6);
        t.mean = (max + min) / 2;
        t.count = 48;
        // Setting sum to mean × 48 keeps sum / count equal to the mean for the 48 samples.
        t.sum = t.mean * 48;
        // Only hasData is set on the relative rainfall probe. The day's rain goes into the
        // summary, whose total, max and max day feed the NOAA rain column and the Max Rain line.
        f.probes[kRelativeRainfall].hasData = 1;
        f.summary.totalRainfall = rain;
        f.summary.maxDailyRainfall = rain;
        // The max daily rain day is the day's own key time, so Max Rain names the day the rain was
        // given to, e.g. 03/03/09 for day 3.
        f.summary.maxDailyRainfallDay = d->GetKeyTime();
        ProbeStats& speed = f.probes[kWindSpeed];
        // Max 20 at 12:30 and mean 8 show as "8.0  20.0   12:30" in each NOAA day line.
        speed.hasData = 1;
        speed.max = 20;
        speed.maxTime = LocalTime(year, month, day, 12, 30);
        speed.mean = 8;
        speed.count = 48;
        speed.sum = 8 * 48;
        ProbeStats& direction = f.probes[kWindDirection];
        direction.hasData = 1;
        // Mean 200 with the matching vector sums prints as SSW in the NOAA day and wind lines.
        direction.mean = 200;
        direction.count = 48;
        direction.sum = float(std::cos(200 * kRadiansPerDegree) * 48);
        direction.sum2 = float(std::sin(200 * kRadiansPerDegree) * 48);
        return d;
    }

    // Pins the local zone so LocalTime and every date text are computed in Europe/Paris on any
    // machine. It is declared first, so it is in place before host and root are constructed.
    PinnedTimeZone paris{"Europe/Paris"};
    TestStatsHost host;
    // Members are built in declaration order, so host exists before the root takes its address.
    CFullStats root{&host};
};

TEST(StatsFileWriterTest, CreatesFoldersWritesCrLfAndSkipsWhatCannotBeOpened) {
    TempDir dir;
    // The base folder ends in '/', and the folders 2009/03 do not exist yet; the writer creates
    // them. Each bare LF becomes CR LF, while an existing CR LF is not doubled.
    ASSERT_TRUE(stats::WriteStatsFile(dir.Path() + "/", "2009/03/a.txt", "one\ntwo\r\nthree\n"));
    EXPECT_EQ(ReadWholeFile(dir.File("2009/03/a.txt")), "one\r\ntwo\r\nthree\r\n");
    // Rewriting truncates; a backslash separates folders as well.
    ASSERT_TRUE(stats::WriteStatsFile(dir.Path() + "/", "2009\\03\\a.txt", "x"));
    // A lone "x" with no newline shows the longer earlier content was truncated, not overwritten
    // in place.
    EXPECT_EQ(ReadWholeFile(dir.File("2009/03/a.txt")), "x");
    // Single-byte text stays as it is.
    ASSERT_TRUE(stats::WriteStatsFile(dir.Path() + "/", "deg.txt",
                                      "5 \xB0"
                                      "C\n"));
    EXPECT_EQ(ReadWholeFile(dir.File("deg.txt")),
              "5 \xB0"
              "C\r\n");

    // A folder in the way of the file, and a file in the way of a folder.
    ASSERT_EQ(mkdir(dir.File("taken").c_str(), 0755), 0);
    // A directory already at the target path makes the write fail rather than replace it.
    EXPECT_FALSE(stats::WriteStatsFile(dir.Path() + "/", "taken", "x"));
    // deg.txt is a file, so no folder of that name can be made. The check after shows the failed
    // write left deg.txt unchanged.
    EXPECT_FALSE(stats::WriteStatsFile(dir.Path() + "/", "deg.txt/inside.txt", "x"));
    EXPECT_EQ(ReadWholeFile(dir.File("deg.txt")),
              "5 \xB0"
              "C\r\n");
}

TEST(StatsTextTest, CompassTexts) {
    const struct {
        double degrees;
        const char* text;
    } cases[] = {
        {350, "N (350\xB0)"},     {20, "NNE (20\xB0)"},    {5, "N (5\xB0)"},
        {348.75, "N (349\xB0)"},  // 15.5 sectors: back to N
        {348.7, "NNW (349\xB0)"}, {11.25, "NNE (11\xB0)"}, {180, "S (180\xB0)"},
        {-3, "N (-3\xB0)"},       {359.6, "N (360\xB0)"},  {270, "W (270\xB0)"},
    };
    // Directions fall into 16 sectors of 22.5°, with halves rounding up. 348.75 / 22.5 is exactly
    // 15.5, which rounds to 16 and wraps to N. 348.7 gives 15.497, which stays NNW. 11.25 is half
    // a sector and goes to NNE. The degrees print rounded to whole numbers, so 359.6 shows 360 and
    // -3 keeps its sign.
    for (const auto& c : cases)
        EXPECT_EQ(stats::CompassText(c.degrees), c.text) << c.degrees;
}

TEST_F(StatsFilesTest, MonthMapCountsEveryFourthYearAsLeap) {
    // 2100 is divisible by 4: its February lists 29 days, as the statistics
    // series of a month do.
    WeatherDay(2100, 2, 1, 5, 1, 0);
    // Month(2100, 2) returns the node WeatherDay filled, so day-01 reads 1 and days without a node
    // read 0.
    const std::string xml = stats::BuildStatsXml(*Month(2100, 2), 0);
    EXPECT_TRUE(Contains(xml, "<statistics year=\"2100\" month=\"02\" str-month=\"February\">"));
    EXPECT_TRUE(Contains(xml, "\t<map day-01=\"1\" day-02=\"0\""));
    EXPECT_TRUE(Contains(xml, " day-28=\"0\" day-29=\"0\"/>\n"));
    EXPECT_FALSE(Contains(xml, "day-30"));
    // StatsDaysInMonth on ordinary cases: 28 in February 2009, 29 in February 2008, 30 in April,
    // 31 in December.
    EXPECT_EQ(stats::StatsDaysInMonth(2009, 2), 28);
    EXPECT_EQ(stats::StatsDaysInMonth(2008, 2), 29);
    EXPECT_EQ(stats::StatsDaysInMonth(2009, 4), 30);
    EXPECT_EQ(stats::StatsDaysInMonth(2009, 12), 31);
}

TEST_F(StatsFilesTest, DayXmlHasItsOwnElementsAndProbeRules) {
    // WeatherDay fills the temperature probe but nothing here sets TN or TX, so both summary
    // elements read NA.
    CDayStats* day = WeatherDay(2009, 3, 15, 12.5f, -1.5f, 3.4f);
    NodeFigures& f = day->Figures();
    f.probes[kWindDirection].mean = 350;
    ProbeStats& hourly = f.probes[kRainfall1h];  // max capability only
    hourly.hasData = 1;
    hourly.max = 1.2f;
    hourly.maxTime = LocalTime(2009, 3, 15, 10);
    ProbeStats& pressure = f.probes[kRelativePressure];
    pressure.hasData = 1;
    pressure.max = 1020;
    pressure.min = 1010;
    // Variations and rates print with a '+' only when positive: 2.5 becomes "+2.5", -1.5 keeps its
    // minus and 0 prints "0.0". No time is set for any of them, so each date is 0 and its text
    // 01h00.
    pressure.maxPosVar = 2.5f;
    pressure.maxNegVar = -1.5f;
    pressure.maxPosRate = 0;  // not positive: no sign
    pressure.maxNegRate = -0.5f;
    pressure.mean = 1015;
    pressure.count = 10;
    // Summary values print with one decimal: 4.26 gives "4.3", 12.34 gives "12.3" and 0 gives
    // "0.0".
    f.summary.sunshineHours = 4.26f;
    f.summary.solarEnergy = 2600;
    f.summary.heatingDegreeDays = 12.34f;
    f.summary.coolingDegreeDays = 0;

    const std::string xml = stats::BuildStatsXml(*day, 0);
    const std::vector<std::string> lines = Lines(xml);
    ASSERT_GE(lines.size(), 12u);
    // Fixed layout: the declaration, the stylesheet two folders up, and the statistics element
    // with weekday. Then come the day's summary elements in a fixed order, the direction shares,
    // the probes and the closing tag.
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>");
    EXPECT_EQ(lines[1], "<?xml-stylesheet href=\"./../../day.xsl\" type=\"text/xsl\"?>");
    EXPECT_EQ(lines[2],
              "<statistics year=\"2009\" month=\"03\" str-month=\"March\" day=\"15\" "
              "str-day=\"Sunday\">");
    EXPECT_EQ(lines[3],
              "\t<tn value=\"NA \xB0"
              "C\"/>")
        << "TN never set";
    EXPECT_EQ(lines[4],
              "\t<tx value=\"NA \xB0"
              "C\"/>");
    EXPECT_EQ(lines[5], "\t<total-rainfall value=\"3.4 mm\"/>");
    EXPECT_EQ(lines[6], "\t<nb-hours-of-sunshine value=\"4.3\"/>");
    EXPECT_EQ(lines[7], "\t<total-solar-energy value=\"3\"/>");
    EXPECT_EQ(lines[8], "\t<heat-degree-days value=\"12.3\"/>");
    EXPECT_EQ(lines[9], "\t<cool-degree-days value=\"0.0\"/>");
    // No direction counted: every share is 0.0, not a division by zero.
    EXPECT_EQ(lines[10],
              "\t<wind-direction-distribution n=\"0.0\" nne=\"0.0\" ne=\"0.0\" ene=\"0.0\" "
              "e=\"0.0\" ese=\"0.0\" se=\"0.0\" sse=\"0.0\" s=\"0.0\" ssw=\"0.0\" sw=\"0.0\" "
              "wsw=\"0.0\" w=\"0.0\" wnw=\"0.0\" nw=\"0.0\" nnw=\"0.0\"/>");
    // These elements are written for months and longer periods, not for a day.
    EXPECT_FALSE(Contains(xml, "max-rainfall"));
    EXPECT_FALSE(Contains(xml, "nb-days-of"));
    EXPECT_FALSE(Contains(xml, "minmax")) << "a day has no minmax or maxmin";
    EXPECT_EQ(lines.back(), "</statistics>");

    // Probes in identifier order, only those with data.
    EXPECT_EQ(lines[11],
              "\t<relative_pressure max=\"1020.0\" max-date=\"0\" max-date-text=\"01h00\" "
              "min=\"1010.0\" min-date=\"0\" min-date-text=\"01h00\" max-pos-var=\"+2.5\" "
              "max-pos-var-date=\"0\" max-pos-var-date-text=\"01h00\" max-neg-var=\"-1.5\" "
              "max-neg-var-date=\"0\" max-neg-var-date-text=\"01h00\" max-pos-rate=\"0.0\" "
              "max-pos-rate-date=\"0\" max-pos-rate-date-text=\"01h00\" max-neg-rate=\"-0.5\" "
              "max-neg-rate-date=\"0\" max-neg-rate-date-text=\"01h00\" mean=\"1015.0\" />");
    // Rain: the max capability only.
    EXPECT_EQ(lines[12],
              "\t<relative_rainfall max=\"NA\" max-date=\"0\" max-date-text=\"01h00\" "
              "min=\"NA\" min-date=\"0\" min-date-text=\"01h00\" />");
    EXPECT_TRUE(Contains(lines[13], "<outdoor_temperature max=\"12.5\" max-date=\""));
    EXPECT_TRUE(Contains(lines[13], "max-date-text=\"15h00\" min=\"-1.5\""));
    EXPECT_TRUE(Contains(lines[13], "max-pos-var=\"NA\""));
    // The mean 5.5 is WeatherDay's midpoint of 12.5 and -1.5.
    EXPECT_TRUE(lines[13].ends_with(" mean=\"5.5\" />"));
    // The max date is written twice: as the Unix time of 12:30 local, and as its HHhMM text.
    EXPECT_EQ(lines[14], "\t<wind_speed max=\"20.0\" max-date=\"" +
                             std::to_string(LocalTime(2009, 3, 15, 12, 30)) +
                             "\" max-date-text=\"12h30\" min=\"NA\" min-date=\"0\" "
                             "min-date-text=\"01h00\" mean=\"8.0\" />");
    EXPECT_EQ(lines[15], "\t<wind_direction mean=\"N (350\xB0)\" />");
    // Only a max is kept: the min reads NA, at the text of time 0 (01h00 in Paris).
    EXPECT_EQ(lines[16], "\t<rainfall_1h max=\"1.2\" max-date=\"" +
                             std::to_string(LocalTime(2009, 3, 15, 10)) +
                             "\" max-date-text=\"10h00\" min=\"NA\" min-date=\"0\" "
                             "min-date-text=\"01h00\" />");
    // Seventeen lines, from the declaration to rainfall_1h, plus the closing tag make 18.
    EXPECT_EQ(lines.size(), 18u);
}

TEST_F(StatsFilesTest, WindSharesAndAggregateOnlyAttributes) {
    CMonthStats* month = Month(2009, 3);
    WeatherDay(2009, 3, 1, 5, 1, 0);
    NodeFigures& f = month->Figures();
    // Counts of 1, 2 and 5 in the first, second and last of 16 sectors total 8. Their shares are
    // 1/8 = 12.5 %, 2/8 = 25.0 % and 5/8 = 62.5 %.
    f.summary.windDirections[0] = 1;
    f.summary.windDirections[1] = 2;
    f.summary.windDirections[15] = 5;
    // The probe is reset so only the mean set next decides its text, NNE (20°).
    f.probes[kWindDirection] = ProbeStats{};
    f.probes[kWindDirection].hasData = 1;
    f.probes[kWindDirection].mean = 20;
    f.probes[kWindDirection].count = 8;
    ProbeStats& t = f.probes[kOutdoorTemperature];
    t.hasData = 1;
    t.max = 10;
    // minmax and maxmin are written only for aggregates, right after max and min. Their dates at
    // time 0 use the month's format with weekday and day number.
    t.minmax = 4;
    t.min = -2;
    t.maxmin = 3;
    const std::string xml = stats::BuildStatsXml(*month, 0);
    EXPECT_TRUE(Contains(xml, "<wind-direction-distribution n=\"12.5\" nne=\"25.0\" ne=\"0.0\""));
    EXPECT_TRUE(Contains(xml, " nnw=\"62.5\"/>"));
    EXPECT_TRUE(Contains(xml, "<wind_direction mean=\"NNE (20\xB0)\" />"));
    EXPECT_TRUE(Contains(xml,
                         "<outdoor_temperature max=\"10.0\" minmax=\"4.0\" max-date=\"0\" "
                         "max-date-text=\"Thu 01 - 01:00\" min=\"-2.0\" maxmin=\"3.0\" "));
}

TEST_F(StatsFilesTest, MonthlyNoaaWritesNaInTheFieldWidthAndCountsDays) {
    // Day 1's line traces straight from WeatherDay: mean 22.5, high 33.0 at 15:00, low 12.0 at
    // 06:00, rain 0.2, wind mean 8.0, max 20.0 at 12:30, SSW.
    WeatherDay(2009, 3, 1, 33.0f, 12.0f, 0.2f);  // hot; 0.2 is not over 0.2
    WeatherDay(2009, 3, 2, 0.0f, -18.0f, 2.1f);  // max <= 0, min <= 0 and <= -18
    WeatherDay(2009, 3, 3, 5.0f, -0.5f, 25.0f);
    // A day node whose probes have no data prints NA in each number's width, --:-- for times, and
    // 0.0 for the rain set here.
    CDayStats* bare = Day(2009, 3, 4);  // a day without any sensor
    bare->Figures().summary.totalRainfall = 0;
    CMonthStats* month = Month(2009, 3);
    // Units 0 is the metric set: limits of 32, 0 and -18 °C and rain in mm.
    host.units = 0;
    // Gathers the days into the month's figures before the summary is built from them.
    month->UpdateDatabase();

    stats::NoaaSetup setup;
    // Longitude -2.35 and latitude 48.85 convert to whole minutes: 0.85° is 51' and 0.35° is 21',
    // as the ELEV line shows beside the 35 m altitude.
    setup.location = {-2.35, 48.85, 1, 35};
    setup.station = {"Home", "", "France"};
    const std::string text = stats::BuildMonthlyNoaa(*month, setup);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GT(lines.size(), 50u);
    EXPECT_EQ(lines[0], "       MONTHLY CLIMATOLOGICAL SUMMARY for March 09");
    EXPECT_EQ(lines[2], "NAME: Home   CITY:    STATE: France");
    EXPECT_EQ(lines[3], "ELEV:    35 m  LAT:  48\xB0 51' 00\" N  LONG:   2\xB0 21' 00\" E");
    // Without a template engine the unit tokens stay as written.
    EXPECT_EQ(lines[5],
              "                   TEMPERATURE ($Unit[Temperature]), RAIN  "
              "($Unit[Rainfall]), WIND SPEED  ($Unit[Speed])");
    EXPECT_EQ(lines[10], std::string(84, '-'));
    EXPECT_EQ(lines[11],
              "01  22.5  33.0   15:00  12.0   06:00   0.0    0.0   0.2   8.0  20.0   "
              "12:30   SSW");
    const std::string missing = lines[14];
    EXPECT_EQ(missing,
              "04    NA    NA   --:--    NA   --:--   0.0    0.0   0.0    NA    NA   "
              "--:--    NA");
    EXPECT_EQ(missing.size(), lines[11].size()) << "NA keeps the width of the numbers";
    // Days 5 to 31 have no node, so each of their lines holds only the day number, down to 31.
    EXPECT_EQ(lines[15], "05") << "a day missing from the tree";
    EXPECT_EQ(lines[41], "31");
    EXPECT_EQ(lines[42], std::string(85, '-'));
    EXPECT_EQ(lines[44], "");
    // From the four days: max 33 ≥ 32 once; max 0 ≤ 0 once; mins -18 and -0.5 ≤ 0 twice; min -18 ≤
    // -18 once.
    EXPECT_EQ(lines[45], "Max >=   32.0:  1");
    EXPECT_EQ(lines[46], "Max <=    0.0:  1");
    EXPECT_EQ(lines[47], "Min <=    0.0:  2");
    EXPECT_EQ(lines[48], "Min <=  -18.0:  1");
    EXPECT_EQ(lines[49], "Max Rain: 25.00 ON 03/03/09");
    // Rain of 0.2, 2.1, 25 and 0: over 0.2 are 2.1 and 25, over 2 the same two, over 20 only 25.
    EXPECT_EQ(lines[50], "Days of Rain: 2 (> .2 mm) 2 (> 2 mm) 1 (> 20 mm)");
    EXPECT_EQ(lines[51], "Heat Base:  18.3  Cool Base:  18.3  Method: Integration");
    EXPECT_EQ(lines.size(), 52u);
}

TEST_F(StatsFilesTest, MonthlyNoaaInInchesKeepsTheWordingWithInchLimits) {
    // Set on the host before the days are built, and copied into setup below, so both use
    // Fahrenheit, mph and inches.
    host.units = kFahrenheit | kMph | kInch;
    WeatherDay(2009, 3, 1, 90.0f, 33.0f, 0.07f);
    WeatherDay(2009, 3, 2, 89.0f, 32.0f, 0.08f);
    WeatherDay(2009, 3, 3, 40.0f, -1.0f, 0.8f);
    WeatherDay(2009, 3, 4, 50.0f, 40.0f, 7.9f);
    CMonthStats* month = Month(2009, 3);
    month->UpdateDatabase();
    stats::NoaaSetup setup;
    setup.units = host.units;
    const std::vector<std::string> lines = Lines(stats::BuildMonthlyNoaa(*month, setup));
    ASSERT_EQ(lines.size(), 52u);
    // The limits are the metric ones converted: 32 °C is 89.6 °F, 0 °C is 32 °F, -18 °C is -0.4 °F
    // and 18.3 °C is 64.9 °F. Counts: only 90 ≥ 89.6, no max ≤ 32, mins 32 and -1 ≤ 32, and only
    // -1 ≤ -0.4.
    EXPECT_EQ(lines[45], "Max >=   89.6:  1");
    EXPECT_EQ(lines[46], "Max <=   32.0:  0");
    EXPECT_EQ(lines[47], "Min <=   32.0:  2");
    EXPECT_EQ(lines[48], "Min <=   -0.4:  1");
    EXPECT_EQ(lines[49], "Max Rain: 7.90 ON 04/03/09");
    // The wording stays in mm while the values are in inches. With 0.07, 0.08, 0.8 and 7.9, counts
    // of 3, 2 and 1 place the limits between 0.07 and 0.08, between 0.08 and 0.8, and between 0.8
    // and 7.9.
    EXPECT_EQ(lines[50], "Days of Rain: 3 (> .2 mm) 2 (> 2 mm) 1 (> 20 mm)");
    EXPECT_EQ(lines[51], "Heat Base:  64.9  Cool Base:  64.9  Method: Integration");
}

TEST_F(StatsFilesTest, AnnualNoaaListsEveryMonthAndSumsTheCounts) {
    host.units = 0;
    WeatherDay(2009, 3, 1, 33.0f, 12.0f, 5.0f);
    WeatherDay(2009, 3, 2, -1.0f, -20.0f, 0.5f);
    WeatherDay(2009, 4, 10, 35.0f, 15.0f, 30.0f);
    // Updates the whole tree before the year is looked up, so months and year carry their days'
    // figures.
    root.UpdateDatabase();
    auto* year = static_cast<CYearStats*>(root.FindChild(2009));
    stats::NoaaSetup setup;
    const std::string text = stats::BuildAnnualNoaa(*year, setup);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GT(lines.size(), 60u);
    EXPECT_EQ(lines[0], "                            ANNUAL CLIMATOLOGICAL SUMMARY");
    EXPECT_EQ(lines[5],
              "               TEMPERATURE ($Unit[Temperature]), HEAT BASE 18.3, COOL "
              "BASE 18.3");
    EXPECT_EQ(lines[9],
              " YR MO  MAX   MIN   MEAN  NORM   DAYS  DAYS  HI  DATE  LOW  DATE  "
              ">=32 <=0  <=0  <=-18");
    EXPECT_EQ(lines[10], std::string(84, '-'));
    // One line per month from January; a month without a node prints only year and month.
    EXPECT_EQ(lines[11], " 09  01");
    EXPECT_EQ(lines[13].substr(0, 7), " 09  03");
    // March counts: max 33 ≥ 32, max -1 ≤ 0, and min -20 both ≤ 0 and ≤ -18, one day each.
    EXPECT_TRUE(lines[13].ends_with("    1    1    1    1")) << lines[13];
    EXPECT_EQ(lines[23], std::string(84, '-'));
    EXPECT_TRUE(lines[24].find(" APR ") != std::string::npos) << lines[24];
    // The totals add April's 35 to the ≥ 32 count, giving 2, and name the month of the year's
    // high.
    EXPECT_TRUE(lines[24].ends_with("  MAR    2    1    1    1")) << lines[24];
    EXPECT_EQ(lines[25], "");
    EXPECT_EQ(lines[30], " YR MO  TOTAL  NORM   DAY  DATE  .2   2   20");
    EXPECT_EQ(lines[31], std::string(45, '-'));
    // March rain is 5.0 + 0.5 = 5.5, with the most on day 1. Both days are over .2, only 5.0 is
    // over 2, and none is over 20.
    EXPECT_EQ(lines[34], " 09  03   5.5    0.0   5.0    1   2   1   0");
    EXPECT_EQ(lines[35], " 09  04  30.0    0.0  30.0   10   1   1   1");
    // Year totals: 5.5 + 30.0 = 35.5, the highest day 30.0 in April, and counts 2+1, 1+1 and 0+1.
    EXPECT_EQ(lines[44], "         35.5    0.0  30.0  APR  3   2   1");
    EXPECT_EQ(lines[45], "                                WIND SPEED ($Unit[Speed])");
    EXPECT_EQ(lines[48], std::string(33, '-'));
    EXPECT_EQ(lines[51], " 09  03   8.0  20.0    1  SSW");
    EXPECT_EQ(lines[61], "          8.0  20.0  MAR  SSW");
    EXPECT_EQ(lines.size(), 62u);
}

}  // namespace
