// Downloads from the console simulator into archive folders, on a
// pseudo-terminal and on TCP: the folder then holds exactly the simulator's
// records, as the archive reader reads them; a later download appends only
// the new records; a dropped connection, a killed download and every
// injected fault end with no record lost or stored twice and every file
// whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ArchiveFolder.h"
#include "ConsoleSession.h"
#include "ConsoleTestSupport.h"

namespace {

using namespace consoletest;
using console::CArchiveFolder;
using console::CConsoleSession;
using console::DownloadReport;
using console::SessionSettings;
using console::Stamp;

class ConsoleDownload : public WlkTest {
  protected:
    ConsoleDownload() : m_utc("UTC") {}

    DownloadReport Download(const console::ConsoleAddress& address,
                            std::chrono::milliseconds commitEvery = std::chrono::seconds(10)) {
        SessionSettings settings;
        settings.address = address;
        settings.commitEvery = commitEvery;
        CArchiveFolder folder(m_data.Path());
        CConsoleSession session(settings, &folder);
        session.Connect();
        return session.Download(nullptr);
    }

    PinnedTimeZone m_utc;
};

TEST(ConsoleSimulator, ArchivesTheModelOnItsClockInAWrappingMemory) {
    PinnedTimeZone utc("UTC");
    consolesim::CConsoleSimulator small(OptionsAt({2024, 5, 10, 12, 2}, 10));
    std::vector<ConsoleRecord> memory = small.Memory();
    ASSERT_EQ(memory.size(), 10u);
    EXPECT_EQ(*console::DecodeStamp(memory.back().date, memory.back().time),
              (Stamp{2024, 5, 10, 12, 0}));
    for (size_t i = 1; i < memory.size(); ++i)
        EXPECT_EQ(TimeOf(memory[i]) - TimeOf(memory[i - 1]), 300u);
    small.AdvanceClock(600);
    memory = small.Memory();
    ASSERT_EQ(memory.size(), 12u);
    EXPECT_EQ(memory.back().time, 1210);

    // Past 2560 records the ring overwrites its oldest.
    consolesim::CConsoleSimulator full(OptionsAt({2024, 5, 10, 12, 2}, 2563));
    memory = full.Memory();
    ASSERT_EQ(memory.size(), 2560u);
    EXPECT_EQ(TimeOf(memory.back()) - TimeOf(memory.front()), 2559u * 300);
    EXPECT_EQ(memory.back().time, 1200);
}

class ConsoleDownloadOnLine : public ConsoleDownload, public ::testing::WithParamInterface<bool> {};

TEST_P(ConsoleDownloadOnLine, FullMemoryReadsBackAsTheSimulatorsRecords) {
    // 2563 records wrap the ring three records into a page: the download is
    // 513 pages, the last one the first again.
    ServedSimulator sim(OptionsAt({2024, 3, 1, 0, 20}, 2563), GetParam());
    const DownloadReport report = Download(sim.address);
    EXPECT_TRUE(report.dump.complete);
    EXPECT_EQ(report.dump.pagesAnnounced, 513);
    EXPECT_EQ(report.accepted, 2560);
    EXPECT_EQ(report.duplicates, 2);  // the oldest two again, at the end of the repeated page
    ExpectFolderHolds(m_data.Path(), sim.simulator.Memory());
    // The memory spans February into March: two monthly files.
    EXPECT_TRUE(std::filesystem::exists(m_data.File("2024-02.wlk")));
    EXPECT_TRUE(std::filesystem::exists(m_data.File("2024-03.wlk")));
}

INSTANTIATE_TEST_SUITE_P(PtyAndTcp, ConsoleDownloadOnLine, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tcp" : "Pty"; });

TEST_F(ConsoleDownload, LaterDownloadsAppendOnlyTheNewRecords) {
    ServedSimulator sim(OptionsAt({2024, 2, 29, 23, 31}, 300), true);
    EXPECT_EQ(Download(sim.address).accepted, 300);
    const std::string february = m_data.File("2024-02.wlk");
    const std::string before = ReadWholeFile(february);

    // Nothing new: no page, no file rewritten.
    const DownloadReport none = Download(sim.address);
    EXPECT_EQ(none.dump.pagesAnnounced, 0);
    EXPECT_EQ(none.accepted, 0);
    EXPECT_EQ(ReadWholeFile(february), before);

    // Forty minutes later: eight records over the month's end (the one
    // stamped 00:00 closes 29 February).
    sim.simulator.AdvanceClock(40 * 60);
    const DownloadReport later = Download(sim.address);
    EXPECT_EQ(later.accepted, 8);
    const auto stamps = sim.simulator.GetCounters().dumpStamps;
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_FALSE(stamps[0]);  // an empty folder asks for the whole memory
    EXPECT_EQ(stamps[2], (Stamp{2024, 2, 29, 23, 30}));
    EXPECT_LE(later.dump.pagesAnnounced, 3);
    ExpectFolderHolds(m_data.Path(), sim.simulator.Memory());
    // The days before the last keep their bytes.
    const std::string after = ReadWholeFile(february);
    const archive_bytes::Bytes a(before.begin(), before.end()), b(after.begin(), after.end());
    const archive_bytes::DayEntry day28 = archive_bytes::Entry(b, 28);
    EXPECT_EQ(archive_bytes::Entry(a, 28).count, day28.count);
    const size_t from = archive_bytes::RecordOffset(day28.start);
    const size_t to = archive_bytes::RecordOffset(day28.start + static_cast<uint32_t>(day28.count));
    EXPECT_TRUE(std::equal(a.begin() + static_cast<long>(from), a.begin() + static_cast<long>(to),
                           b.begin() + static_cast<long>(from)));
}

TEST_F(ConsoleDownload, ResumesAfterADroppedConnection) {
    consolesim::SimulatorOptions options = OptionsAt({2024, 5, 10, 12, 2}, 2560);
    options.faults.dropAfterPage = 99;
    ServedSimulator sim(options, true);
    EXPECT_THROW(Download(sim.address), console::CLinkError);
    // The hundred pages received are written: the next download asks for
    // what follows their last record.
    const std::vector<ConsoleRecord> memory = sim.simulator.Memory();
    ExpectFolderHolds(m_data.Path(),
                      std::vector<ConsoleRecord>(memory.begin(), memory.begin() + 500));
    const DownloadReport rest = Download(sim.address);
    EXPECT_EQ(rest.accepted, 2060);
    const auto stamps = sim.simulator.GetCounters().dumpStamps;
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[1], console::DecodeStamp(memory[499].date, memory[499].time));
    EXPECT_EQ(rest.dump.pagesAnnounced, 412);
    ExpectFolderHolds(m_data.Path(), memory);
}

// Faults that a download recovers from on its own, each on both lines.
struct FaultCase {
    const char* name;
    consolesim::Faults faults;
};

class ConsoleFaults : public ConsoleDownload,
                      public ::testing::WithParamInterface<std::tuple<FaultCase, bool>> {};

TEST_P(ConsoleFaults, EndWithEveryRecordStoredOnce) {
    const auto& [fault, tcp] = GetParam();
    consolesim::SimulatorOptions options = OptionsAt({2024, 5, 10, 12, 2}, 600);
    options.faults = fault.faults;
    ServedSimulator sim(options, tcp);
    const DownloadReport report = Download(sim.address);
    EXPECT_TRUE(report.dump.complete);
    EXPECT_EQ(report.accepted, 600);
    ExpectFolderHolds(m_data.Path(), sim.simulator.Memory());
    const consolesim::Counters counters = sim.simulator.GetCounters();
    if (fault.faults.badCrcPage >= 0 || fault.faults.garbageBeforePage >= 0) {
        EXPECT_EQ(counters.pagesResent, 1);
    }
    if (fault.faults.ignoreFirstWake) {
        EXPECT_GE(counters.wakeUps, 1);
    }
}

consolesim::Faults Fault(void (*set)(consolesim::Faults&)) {
    consolesim::Faults faults;
    set(faults);
    return faults;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConsoleFaults,
    ::testing::Combine(
        ::testing::Values(FaultCase{"NoAnswerToTheFirstWakeUp",
                                    Fault([](consolesim::Faults& f) { f.ignoreFirstWake = true; })},
                          FaultCase{"PageWithABadCrc",
                                    Fault([](consolesim::Faults& f) { f.badCrcPage = 3; })},
                          FaultCase{"GarbageBeforeAPage",
                                    Fault([](consolesim::Faults& f) { f.garbageBeforePage = 0; })},
                          FaultCase{"StrayLineEndsBeforeEveryAck",
                                    Fault([](consolesim::Faults& f) { f.strayLineEnds = true; })}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "Tcp" : "Pty");
    });

TEST_F(ConsoleDownload, PowerLossDuplicatesAndDamagedRecordsAreSkipped) {
    ServedSimulator sim(OptionsAt({2024, 5, 10, 12, 2}, 100), false);
    EXPECT_EQ(Download(sim.address).accepted, 100);
    const std::vector<ConsoleRecord> before = sim.simulator.Memory();

    // The console comes back four intervals behind and archives those
    // stamps again (with other readings), then four new ones; one of the new
    // ones is damaged.
    sim.simulator.PowerLoss(4);
    sim.simulator.AdvanceClock(8 * 300);
    sim.simulator.DamageRecord(1);
    const std::vector<ConsoleRecord> memory = sim.simulator.Memory();
    ASSERT_EQ(memory.size(), 108u);
    EXPECT_EQ(memory[103].time, memory[99].time);  // a repeated stamp
    EXPECT_NE(memory[103].outsideTemp, memory[99].outsideTemp);

    const DownloadReport report = Download(sim.address);
    EXPECT_EQ(report.accepted, 3);
    EXPECT_EQ(report.invalid, 1);
    const std::vector<ConsoleRecord> expected = Storable(memory);
    ASSERT_EQ(expected.size(), 103u);
    EXPECT_EQ(expected[99], before[99]);  // the first of a repeated stamp stays
    ExpectFolderHolds(m_data.Path(), expected);
}

TEST_F(ConsoleDownload, SetsAClockThatDriftedAsTheConsoleKeepsIt) {
    // A zone whose daylight-saving time lasts all year, one hour ahead of its
    // standard time: a console on automatic daylight saving reads the wall
    // time, one on standard time an hour less, and neither is "off".
    PinnedTimeZone summer("STD-1DST,0/0,J365/25");
    struct Case {
        bool followsDst;
        int64_t fast;  // seconds the console runs ahead
        bool set;
    };
    for (const Case& c : {Case{true, 0, false}, Case{false, 0, false}, Case{true, 130, true},
                          Case{false, -130, true}}) {
        SCOPED_TRACE(std::to_string(c.followsDst) + " " + std::to_string(c.fast));
        consolesim::SimulatorOptions options;
        options.records = 10;
        options.followsDst = c.followsDst;
        options.clockOffsetSeconds = c.fast;
        ServedSimulator sim(options, true);
        SessionSettings settings;
        settings.address = sim.address;
        CConsoleSession session(settings, nullptr);
        session.Connect();
        EXPECT_EQ(session.Info().followsDst, c.followsDst);
        const int64_t difference = session.SyncClock();
        EXPECT_LE(std::llabs(difference - c.fast), 2);
        EXPECT_EQ(sim.simulator.GetCounters().clockSets, c.set ? 1 : 0);
        EXPECT_LE(std::llabs(session.SyncClock()), 2);
        EXPECT_EQ(sim.simulator.GetCounters().clockSets, c.set ? 1 : 0);
    }
}

TEST_F(ConsoleDownload, LearnsTheConsolesKindAndRefusesTheOlderLayout) {
    struct Case {
        const char* date;
        const char* version;
        bool loop2;
        bool refused;
    };
    for (const Case& c :
         {Case{"Apr 24 2002", "1.90", true, false}, Case{"Mar 10 2005", "", false, false},
          Case{"Jan 15 2001", "", false, true}}) {
        SCOPED_TRACE(c.date);
        consolesim::SimulatorOptions options = OptionsAt({2024, 5, 10, 12, 2}, 10);
        options.firmwareDate = c.date;
        options.firmwareVersion = c.version;
        options.station.intervalMinutes = 10;
        options.station.rainCollector = nbsynth::kCollector0_2mm;
        ServedSimulator sim(options, false);
        SessionSettings settings;
        settings.address = sim.address;
        CConsoleSession session(settings, nullptr);
        if (c.refused) {
            try {
                session.Connect();
                ADD_FAILURE() << "an older console was taken";
            } catch (const console::CLinkError& e) {
                EXPECT_NE(std::string(e.what()).find("older layout"), std::string::npos)
                    << e.what();
            }
            continue;
        }
        session.Connect();
        EXPECT_EQ(session.Info().firmwareDate, c.date);
        EXPECT_EQ(session.Info().hasLoop2, c.loop2);
        EXPECT_EQ(session.Info().intervalMinutes, 10);
        EXPECT_EQ(session.Info().collector, wdat::kCollector0_2mm);
        // LOOP alone or LPS: the current conditions and the next record's slot.
        const console::CurrentConditions current = session.ReadCurrent();
        EXPECT_EQ(current.nextRecord, 10);
        // The weather two and a half minutes after the newest record.
        ASSERT_TRUE(current.outsideTemp);
        EXPECT_NEAR(*current.outsideTemp, sim.simulator.Memory().back().outsideTemp / 10.0, 1.5);
        EXPECT_EQ(current.dewPoint.has_value(), c.loop2);
    }
}

TEST_F(ConsoleDownload, OneReaderAtATimeOnASerialPort) {
    ServedSimulator sim(OptionsAt({2024, 5, 10, 12, 2}, 10), false);
    const auto first = console::OpenTransport(sim.address, std::chrono::seconds(1));
    try {
        console::OpenTransport(sim.address, std::chrono::seconds(1));
        ADD_FAILURE() << "a second reader opened " << sim.address.device;
    } catch (const console::CLinkError& e) {
        EXPECT_NE(std::string(e.what()).find("in use by another program"), std::string::npos)
            << e.what();
    }
}

TEST_F(ConsoleDownload, AKilledDownloadLeavesWholeFilesAndTheNextOneCompletes) {
    // The simulator runs as its own program, its clock two and a half
    // minutes from the next record; the download runs in a child process
    // that is killed at various moments, writing the files after every page.
    const consolesim::SimulatorOptions options = OptionsAt({2024, 5, 10, 12, 2}, 2560);
    const std::string offset = std::to_string(options.clockOffsetSeconds);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t simulator = fork();
    ASSERT_GE(simulator, 0);
    if (simulator == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        execl(NB_CONSOLE_SIM, NB_CONSOLE_SIM, "--tcp", "0", "--records", "2560", "--seed", "7",
              "--clock-offset", offset.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string line;
    for (char c; read(pipeFds[0], &c, 1) == 1 && c != '\n';)
        line += c;
    close(pipeFds[0]);
    int port = 0;
    ASSERT_EQ(sscanf(line.c_str(), "tcp 127.0.0.1 %d", &port), 1) << line;
    console::ConsoleAddress address;
    address.kind = console::ConsoleAddress::kTcp;
    address.host = "127.0.0.1";
    address.port = port;

    for (int delay : {30, 120, 300, 600}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                Download(address, std::chrono::milliseconds(0));
            } catch (...) {
            }
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        for (const auto& entry : std::filesystem::directory_iterator(m_data.Path())) {
            if (!entry.is_regular_file())
                continue;
            EXPECT_EQ(archive_bytes::ArchiveFault(archive_bytes::ReadBytes(entry.path().string())),
                      "")
                << entry.path() << " after " << delay << " ms";
        }
    }
    const DownloadReport last = Download(address);
    EXPECT_TRUE(last.dump.complete);
    kill(simulator, SIGTERM);
    int status = 0;
    waitpid(simulator, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The same seed and clock give the same memory here.
    ExpectFolderHolds(m_data.Path(), consolesim::CConsoleSimulator(options).Memory());
}

}  // namespace
