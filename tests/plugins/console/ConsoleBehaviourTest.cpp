// The simulator answers as a real console does where the references show
// it (station type, TEST, DMP, BARDATA, a full memory's 513 pages, the
// configuration memory, current conditions that move), behaves either way
// where hosts and references disagree (the resend byte, SETPER), and keeps
// wall time through daylight-saving changes; the reader copes with each.
#include <chrono>
#include <set>
#include <thread>

#include "ArchiveFolder.h"
#include "ConsoleLink.h"
#include "ConsoleSession.h"
#include "ConsoleTestSupport.h"
#include "IniFile.h"

namespace {

using namespace consoletest;
using console::CArchiveFolder;
using console::CConsoleLink;
using console::CConsoleSession;
using console::DownloadReport;
using console::SessionSettings;
using console::Stamp;
using Bytes = std::vector<uint8_t>;

// A line to the simulator for commands the reader does not send.
struct RawLine {
    explicit RawLine(const console::ConsoleAddress& address)
        : line(console::OpenTransport(address, std::chrono::seconds(2))), link(*line) {
        link.Wake();
    }
    void Send(const std::string& bytes) {
        line->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // What arrives until the line is quiet for 300 ms (or `size` bytes).
    Bytes Read(size_t size = 100000) {
        Bytes got;
        uint8_t buffer[512];
        while (got.size() < size) {
            const size_t n = line->Read(buffer, std::min(sizeof buffer, size - got.size()),
                                        std::chrono::milliseconds(300));
            if (n == 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    std::string Text() {
        const Bytes bytes = Read();
        return std::string(bytes.begin(), bytes.end());
    }
    std::unique_ptr<console::CTransport> line;
    CConsoleLink link;
};

class ConsoleBehaviour : public WlkTest {
  protected:
    DownloadReport Download(const console::ConsoleAddress& address) {
        SessionSettings settings;
        settings.address = address;
        CArchiveFolder folder(m_data.Path());
        CConsoleSession session(settings, &folder);
        session.Connect();
        return session.Download(nullptr);
    }
    // The archive reader reads the folder as a station clock on daylight
    // saving (ExpectFolderHolds loads it in slot 0).
    void ReadAsWallClock() {
        std::filesystem::create_directories(m_home.Path() + "/Plugins");
        ASSERT_TRUE(CIniFile(m_home.Path() + "/Plugins/Tarnlink_Plugin_1.cfg")
                        .WriteString("GENERAL", "StationUseDST", "1"));
    }
};

TEST_F(ConsoleBehaviour, AnswersTheTestingCommandsAsTheReferencesShow) {
    PinnedTimeZone utc("UTC");
    for (int type : {16, 17}) {
        consolesim::SimulatorOptions options = OptionsAt({2024, 5, 10, 12, 2}, 20);
        options.stationType = type;
        ServedSimulator sim(options, true);
        {
            RawLine raw(sim.address);
            raw.Send("TEST\n");
            EXPECT_EQ(raw.Text(), "TEST\n\r");
            raw.Send(std::string("WRD\x12\x4D\n"));
            EXPECT_EQ(raw.Read(), (Bytes{console::kAck, static_cast<uint8_t>(type)}));
        }
        // The reader learns the type; a Vue's records carry no extra sensor.
        SessionSettings settings;
        settings.address = sim.address;
        CConsoleSession session(settings, nullptr);
        session.Connect();
        EXPECT_EQ(session.Info().stationType, type);
        EXPECT_EQ(sim.simulator.Memory().back().extraTemps[0] == 255, type == 17);
    }
}

TEST_F(ConsoleBehaviour, DmpSendsTheFirstPageAtOnceAndAFullMemoryIs513Pages) {
    PinnedTimeZone utc("UTC");
    // 2565 records: the ring wrapped, its write pointer on a page boundary.
    ServedSimulator sim(OptionsAt({2024, 3, 1, 0, 20}, 2565), false);
    const std::vector<ConsoleRecord> memory = sim.simulator.Memory();
    {
        RawLine raw(sim.address);
        raw.Send("DMP\n");
        const Bytes got = raw.Read(1 + console::kPageSize);  // no ACK sent for the first page
        ASSERT_EQ(got.size(), 1 + console::kPageSize);
        EXPECT_EQ(got[0], console::kAck);
        const auto page = console::DecodePage(got.data() + 1);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->sequence, 0);
        // Physical page 0 holds the five records written last (slots 0-4).
        EXPECT_EQ(console::DecodeRecord(page->slots[0].data()), memory[2555]);
        raw.Send(std::string(1, static_cast<char>(console::kAck)));
        const Bytes second = raw.Read(console::kPageSize);
        ASSERT_EQ(second.size(), console::kPageSize);
        EXPECT_EQ(console::DecodePage(second.data())->sequence, 1);
        raw.Send(std::string(1, static_cast<char>(console::kEsc)));
    }
    const DownloadReport report = Download(sim.address);
    EXPECT_EQ(report.dump.pagesAnnounced, 513);
    EXPECT_EQ(report.accepted, 2560);
    EXPECT_EQ(report.duplicates, 5);  // the first page again
    ExpectFolderHolds(m_data.Path(), memory);
}

TEST_F(ConsoleBehaviour, ConfigurationMemoryIsThatOfAConsoleInUse) {
    PinnedTimeZone paris("Europe/Paris");
    consolesim::SimulatorOptions options = OptionsAtInstant(InstantOfWall(2024, 5, 10, 12, 2), 10);
    options.station.rainCollector = nbsynth::kCollector0_2mm;
    consolesim::CConsoleSimulator sim(options);
    const std::vector<uint8_t> e = sim.Eeprom();
    ASSERT_EQ(e.size(), 4096u);
    auto s16 = [&](size_t at) { return static_cast<int16_t>(e[at] | (e[at + 1] << 8)); };
    EXPECT_EQ(s16(0x0B), 450);  // latitude, longitude, elevation
    EXPECT_EQ(s16(0x0F), 150);
    // Checked bytes agree with their complements; no calibration offset.
    EXPECT_EQ(e[0x29] ^ e[0x2A], 0xFF);
    EXPECT_EQ(e[0x32] ^ e[0x33], 0xFF);
    EXPECT_EQ(e[0x32], 0);
    for (size_t at = 0x34; at < 0x4F; ++at)
        EXPECT_EQ(e[at], 0) << at;
    // The zone: Paris's preset, automatic daylight saving.
    EXPECT_EQ(e[0x11], 20);
    EXPECT_EQ(e[0x12], 0);
    EXPECT_EQ(s16(0x14), 100);
    EXPECT_EQ(e[0x16], 0);
    // Every transmitter listened to is in the station list, and only those:
    // the ISS on 1, a temperature/humidity station, a soil/leaf station.
    EXPECT_EQ(e[0x17], 0x07);
    for (int id = 0; id < 8; ++id) {
        const uint8_t type = e[0x19 + 2 * static_cast<size_t>(id)] & 0x0F;
        EXPECT_EQ(type != 0x0A, ((e[0x17] >> id) & 1) != 0) << "ID " << id + 1;
    }
    EXPECT_EQ(e[0x19], 0x10);
    EXPECT_EQ(e[0x2B] & 0x30, 0x10);  // 0.2 mm collector
    EXPECT_EQ(e[0x2D], 5);
    EXPECT_EQ(s16(0xFFE), -1);  // no password
}

TEST_F(ConsoleBehaviour, BardataAndLoopValuesFollowTheWeather) {
    PinnedTimeZone utc("UTC");
    // A rainy hour of the model: the console half an hour into it.
    nbsynth::StationOptions station;
    station.seed = 7;
    nbsynth::MonthRecords records = nbsynth::WeatherModel(station).Records(2024, 5);
    int64_t rainy = 0;
    while (!records.Done() && rainy == 0) {
        const int64_t close = records.NextClose();
        const nbsynth::ArchiveRecord r = records.Next();
        if (close % 60 == 30 && (r.rain & nbsynth::kRainClicksMask) > 0 && close % 1440 > 180)
            rainy = close;
    }
    ASSERT_NE(rainy, 0);
    const nbsynth::StationDate date = nbsynth::DateOfStationMinute(rainy);
    ServedSimulator sim(
        OptionsAt({date.year, date.month, date.day, date.minutes / 60, date.minutes % 60 + 2}, 600),
        true);
    std::set<double> speeds;
    console::CurrentConditions current;
    {
        SessionSettings settings;
        settings.address = sim.address;
        CConsoleSession session(settings, nullptr);
        session.Connect();
        for (int k = 0; k < 6; ++k) {
            current = session.ReadCurrent();
            speeds.insert(current.windSpeed.value_or(-1));
            session.Wake();
        }
    }
    EXPECT_GE(speeds.size(), 2u);  // the wind moves between packets
    EXPECT_GT(current.rainRateClicks, 0);
    // The day's rain is the rain of the memory's records of the day.
    int dayRain = 0;
    for (const ConsoleRecord& r : sim.simulator.Memory()) {
        const Stamp stamp = *console::DecodeStamp(r.date, r.time);
        if (stamp.day == date.day && (stamp.hour > 0 || stamp.minute > 0))
            dayRain += r.rainClicks;
    }
    EXPECT_GT(dayRain, 0);
    EXPECT_EQ(current.dayRainClicks, dayRain);
    EXPECT_NEAR(*current.consoleBattery, 4.5, 0.01);
    ASSERT_TRUE(current.dewPoint);
    EXPECT_LE(*current.dewPoint, *current.outsideTemp + 0.5);

    RawLine raw(sim.address);
    raw.Send("BARDATA\n");
    const std::string text = raw.Text();
    ASSERT_EQ(text.rfind("\n\rOK\n\r", 0), 0u) << text;
    std::vector<std::pair<std::string, long>> lines;
    for (size_t at = 6; at < text.size();) {
        const size_t end = text.find("\n\r", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        const size_t space = line.rfind(' ');
        lines.emplace_back(line.substr(0, space), std::stol(line.substr(space + 1)));
        at = end + 2;
    }
    const std::vector<std::string> names = {"BAR", "ELEVATION", "DEW POINT", "VIRTUAL TEMP", "C",
                                            "R",   "BARCAL",    "GAIN",      "OFFSET"};
    ASSERT_EQ(lines.size(), names.size()) << text;
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(lines[i].first, names[i]);
    EXPECT_NEAR(lines[0].second, *current.barometer * 1000, 30);
    EXPECT_EQ(lines[1].second, 150);
    EXPECT_NEAR(lines[2].second, *current.dewPoint, 2);
    EXPECT_GE(lines[5].second, 1003);  // 150 ft: about half a percent
    EXPECT_LE(lines[5].second, 1007);
    EXPECT_EQ(lines[6].second, 0);
}

// SETPER as the references describe it (ACK, memory erased) and as a
// field-tested host expects it (OK, records kept): either way the reader
// keeps every record and marks each with its own interval.
TEST_F(ConsoleBehaviour, IntervalChangeEitherWayKeepsEveryRecord) {
    PinnedTimeZone utc("UTC");
    for (const auto style :
         {consolesim::IntervalReply::kAckAndClear, consolesim::IntervalReply::kOkAndKeep}) {
        const bool clears = style == consolesim::IntervalReply::kAckAndClear;
        SCOPED_TRACE(clears ? "ACK, erased" : "OK, kept");
        std::filesystem::remove_all(m_data.Path());
        consolesim::SimulatorOptions options = OptionsAt({2024, 5, 10, 12, 2}, 600);
        options.intervalReply = style;
        ServedSimulator sim(options, false);
        EXPECT_EQ(Download(sim.address).accepted, 600);
        const std::vector<ConsoleRecord> before = sim.simulator.Memory();
        {
            RawLine raw(sim.address);
            raw.Send("SETPER 10\n");
            const Bytes reply = raw.Read();
            const Bytes ok = {'\n', '\r', 'O', 'K', '\n', '\r'};
            EXPECT_EQ(reply, clears ? Bytes{console::kAck} : ok);
        }
        EXPECT_EQ(sim.simulator.Memory().size(), clears ? 0u : 600u);
        sim.simulator.AdvanceClock(60 * 60);  // six 10-minute records
        const std::vector<ConsoleRecord> memory = sim.simulator.Memory();
        const DownloadReport report = Download(sim.address);
        EXPECT_EQ(report.accepted, 6);
        std::vector<ConsoleRecord> expected = before;
        expected.insert(expected.end(), memory.end() - 6, memory.end());
        ExpectFolderHolds(m_data.Path(), expected, nullptr, 0);
        // The new records carry the new interval.
        const archive_bytes::Bytes bytes = archive_bytes::ReadBytes(m_data.File("2024-05.wlk"));
        const auto at = archive_bytes::ArchiveRecords(bytes, 10);
        ASSERT_GE(at.size(), 6u);
        EXPECT_EQ(wdat::DecodeArchiveRecord(bytes.data() + at.back()).interval, 10);
        EXPECT_EQ(wdat::DecodeArchiveRecord(bytes.data() + at[at.size() - 7]).interval, 5);
    }
}

// A page with a bad CRC against consoles that honour either resend byte or
// only one of them, and a page that never comes again: every record is
// stored once.
TEST_F(ConsoleBehaviour, ResendRequestsWorkWhicheverByteTheConsoleHonours) {
    PinnedTimeZone utc("UTC");
    struct Case {
        const char* name;
        consolesim::ResendByte resend;
        int lostPage;
        int ignored;   // resend requests the console let pass
        int restarts;  // downloads started again
    };
    for (const Case& c : {Case{"either", consolesim::ResendByte::kEither, -1, 0, 0},
                          Case{"0x15 only", consolesim::ResendByte::kOnly0x15, -1, 0, 0},
                          Case{"0x21 only", consolesim::ResendByte::kOnly0x21, -1, 1, 0},
                          Case{"lost page", consolesim::ResendByte::kEither, 7, 2, 1}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_data.Path());
        consolesim::SimulatorOptions options = OptionsAt({2024, 5, 10, 12, 2}, 600);
        options.resend = c.resend;
        options.faults.badCrcPage = c.lostPage < 0 ? 3 : -1;
        options.faults.lostPage = c.lostPage;
        ServedSimulator sim(options, false);
        const DownloadReport report = Download(sim.address);
        EXPECT_TRUE(report.dump.complete);
        EXPECT_EQ(report.accepted, 600);
        EXPECT_EQ(report.restarts, c.restarts);
        const consolesim::Counters counters = sim.simulator.GetCounters();
        EXPECT_EQ(counters.resendsIgnored, c.ignored);
        EXPECT_EQ(counters.pagesResent, c.lostPage < 0 ? 1 : 0);
        ExpectFolderHolds(m_data.Path(), sim.simulator.Memory());
        if (c.lostPage >= 0) {
            // The second download asked after the last record of the pages
            // that came.
            ASSERT_EQ(counters.dumpStamps.size(), 2u);
            const ConsoleRecord last = sim.simulator.Memory()[c.lostPage * 5 - 1];
            EXPECT_EQ(counters.dumpStamps[1], console::DecodeStamp(last.date, last.time));
        }
    }
}

// A console on automatic daylight saving skips the spring hour and stamps
// the autumn hour twice; a full download keeps every record, and the
// archive reader reads them back five minutes apart, in the order written.
struct ChangeCase {
    const char* zone;
    int year, month, day;  // the change day
    int hour;              // the wall hour that is skipped or repeated
    bool autumn;
    bool standardTime = false;  // a console on standard time all year: neither
};

class ConsoleDaylightSaving : public ConsoleBehaviour,
                              public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ConsoleDaylightSaving, FullDownloadAcrossAChangeLosesAndRepeatsNothing) {
    const ChangeCase& c = GetParam();
    PinnedTimeZone zone(c.zone);
    if (!c.standardTime)
        ReadAsWallClock();
    // Four days after the change: the memory (8.9 days) spans it.
    const int64_t instant = InstantOfWall(c.year, c.month, c.day, 12, 2) + 4 * 86400;
    consolesim::SimulatorOptions options = OptionsAtInstant(instant, 2560);
    options.followsDst = !c.standardTime;
    ServedSimulator sim(options, false);
    const std::vector<ConsoleRecord> memory = sim.simulator.Memory();
    ASSERT_EQ(memory.size(), 2560u);

    // The stamps show the change: an hour skipped, or twelve stamps twice.
    std::set<std::pair<uint16_t, uint16_t>> stamps;
    int repeated = 0, skips = 0;
    for (size_t i = 0; i < memory.size(); ++i) {
        repeated += stamps.insert({memory[i].date, memory[i].time}).second ? 0 : 1;
        if (i > 0) {
            const int64_t gap =
                console::MinuteOf(*console::DecodeStamp(memory[i].date, memory[i].time)) -
                console::MinuteOf(*console::DecodeStamp(memory[i - 1].date, memory[i - 1].time));
            skips += gap == 65 ? 1 : 0;
            if (gap != 5) {
                EXPECT_EQ(console::DecodeStamp(memory[i].date, memory[i].time)->hour,
                          c.autumn ? c.hour : c.hour + 1);
            }
        }
    }
    EXPECT_EQ(repeated, c.autumn && !c.standardTime ? 12 : 0);
    EXPECT_EQ(skips, c.autumn || c.standardTime ? 0 : 1);

    const DownloadReport report = Download(sim.address);
    EXPECT_EQ(report.accepted, 2560);
    EXPECT_EQ(report.duplicates, 5);  // the first page again at the end of a full memory
    // Read back through the archive reader: one record every five minutes
    // of true time, the console's records in its order.
    const Stamp first = *console::DecodeStamp(memory[0].date, memory[0].time);
    std::tm fields{};
    fields.tm_year = first.year - 1900;
    fields.tm_mon = first.month - 1;
    fields.tm_mday = first.day;
    fields.tm_hour = first.hour;
    fields.tm_min = first.minute;
    fields.tm_isdst = 0;
    const int64_t start = c.standardTime ? static_cast<int64_t>(std::mktime(&fields))
                                         : InstantOfWall(first.year, first.month, first.day,
                                                         first.hour, first.minute);
    std::vector<uint32_t> times;
    for (size_t i = 0; i < memory.size(); ++i)
        times.push_back(static_cast<uint32_t>(start + 300 * static_cast<int64_t>(i)));
    ExpectFolderHolds(m_data.Path(), memory, &times);
}

INSTANTIATE_TEST_SUITE_P(ParisAndNewYork, ConsoleDaylightSaving,
                         ::testing::Values(ChangeCase{"Europe/Paris", 2024, 3, 31, 2, false},
                                           ChangeCase{"Europe/Paris", 2024, 10, 27, 2, true},
                                           ChangeCase{"America/New_York", 2024, 3, 10, 2, false},
                                           ChangeCase{"America/New_York", 2024, 11, 3, 1, true},
                                           ChangeCase{"Europe/Paris", 2024, 10, 27, 2, true, true}),
                         [](const auto& info) {
                             std::string name = std::string(info.param.zone) +
                                                (info.param.autumn ? "Autumn" : "Spring") +
                                                (info.param.standardTime ? "StandardTime" : "");
                             for (char& ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST_F(ConsoleBehaviour, DownloadsEndingInTheRepeatedHourResumeInOrder) {
    PinnedTimeZone paris("Europe/Paris");
    ReadAsWallClock();
    // The console at 02:32 of the first pass (summer time), 300 records.
    ServedSimulator sim(OptionsAtInstant(InstantOfWall(2024, 10, 27, 2, 32), 300), false);
    const int64_t start = InstantOfWall(2024, 10, 27, 2, 30) - 299 * 300;
    int total = 0;
    // Then 02:12 and 02:52 of the second pass (winter time), then 03:32.
    for (int64_t step : {0, 40 * 60, 40 * 60, 40 * 60}) {
        sim.simulator.AdvanceClock(step);
        const DownloadReport report = Download(sim.address);
        total += report.accepted;
    }
    const std::vector<ConsoleRecord> memory = sim.simulator.Memory();
    EXPECT_EQ(total, static_cast<int>(memory.size()));
    EXPECT_EQ(memory.size(), 300u + 24u);
    std::vector<uint32_t> times;
    for (size_t i = 0; i < memory.size(); ++i)
        times.push_back(static_cast<uint32_t>(start + 300 * static_cast<int64_t>(i)));
    ExpectFolderHolds(m_data.Path(), memory, &times);
}

}  // namespace
