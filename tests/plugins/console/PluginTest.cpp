// The console reader plugin library, loaded as the core loads it: its
// source, the worker that fills the archive folder, the records it serves
// through the archive reader's code, and the probe "nimbulo --check" uses.
#include <dlfcn.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "ConsoleTestSupport.h"
#include "IniFile.h"

namespace {

using namespace consoletest;

// Each LoadedConsoleReader opens this library by path with its own dlopen.
const std::string kConsoleReaderPath = NB_BIN_DIR "/Plugins/ConsoleReader.so";

using ProbeFunc = int (*)(const char*, char*, size_t);
using HoldFunc = void (*)(int);

// The library and one plugin object, as the core makes it.
class LoadedConsoleReader {
  public:
    // RTLD_NOW makes dlopen fail on any unresolved symbol. If it fails, every pointer stays null
    // and Get() returns null, which each test checks before use. The probe and hold entry points
    // are looked up separately and stay null if the library does not export them.
    explicit LoadedConsoleReader(int slot) {
        m_library = dlopen(kConsoleReaderPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_library == nullptr)
            return;
        auto create = reinterpret_cast<PluginCreateFunc>(dlsym(m_library, "Create"));
        m_destroy = reinterpret_cast<PluginDestroyFunc>(dlsym(m_library, "Destroy"));
        probe = reinterpret_cast<ProbeFunc>(dlsym(m_library, "NbConsoleProbe"));
        hold = reinterpret_cast<HoldFunc>(dlsym(m_library, "NbConsoleHoldDownloads"));
        if (create != nullptr)
            m_plugin = create(slot, nullptr);
    }
    // The plugin object is destroyed first. Then hold gets 0, the opposite of the hold(1) a test
    // may set, and only after that is the library closed, so no call reaches unloaded code.
    ~LoadedConsoleReader() {
        if (m_plugin != nullptr && m_destroy != nullptr)
            m_destroy(m_plugin);
        if (hold != nullptr)
            hold(0);
        if (m_library != nullptr)
            dlclose(m_library);
    }
    // A copy would run the destructor twice: Destroy twice on one object and dlclose twice on one
    // handle.
    LoadedConsoleReader(const LoadedConsoleReader&) = delete;
    LoadedConsoleReader& operator=(const LoadedConsoleReader&) = delete;

    // plugin->Call() reaches the plugin object itself. It is null when Create was missing or
    // dlopen failed.
    CInterface* operator->() const { return m_plugin; }
    CInterface* Get() const { return m_plugin; }
    ProbeFunc probe = nullptr;
    HoldFunc hold = nullptr;

  private:
    void* m_library = nullptr;
    CInterface* m_plugin = nullptr;
    PluginDestroyFunc m_destroy = nullptr;
};

class ConsoleReaderPlugin : public WlkTest {
  protected:
    // The pinned UTC zone makes the archive times the plugin reports match TimeOf, which reads
    // console stamps as UTC.
    ConsoleReaderPlugin() : m_utc("UTC") {}

    // The slot's settings: a short poll, and the console's clock left alone
    // (the simulator's runs in the past on purpose).
    void WriteSettings(int slot) {
        // SetClock=0 is what keeps the simulator's clockSets counter at 0 in the tests below.
        std::filesystem::create_directories(m_home.File("Plugins"));
        std::ofstream(m_home.File("Plugins/Console_Plugin_" + std::to_string(slot) + ".cfg"))
            << "[CONSOLE]\nPollSeconds=2\nSetClock=0\n";
    }

    // Asks for the time range until it comes or `seconds` pass.
    bool WaitForRange(CInterface* plugin, const std::string& source, uint32_t last, int seconds) {
        // A steady clock keeps the deadline immune to wall-clock changes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            try {
                // The source is set again on every try. Any CPluginException from SetSource or
                // GetTimeRange is kept in m_lastMessage so a failed wait can show why. With 100 ms
                // pauses, 60 seconds allows about 600 tries.
                plugin->SetSource(source.c_str());
                uint32_t first = 0, newest = 0;
                plugin->GetTimeRange(&first, &newest);
                // Success comes as soon as the newest record reaches the awaited time; later
                // records also count.
                if (newest >= last)
                    return true;
                m_lastMessage = "the newest record is at " + std::to_string(newest) + ", not at " +
                                std::to_string(last);
            } catch (const CPluginException& e) {
                m_lastMessage = e.GetMessage();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    PinnedTimeZone m_utc;
    std::string m_lastMessage;
};

// Returns "" when SetSource accepts the source. A rejection must carry code 1.
std::string MessageOf(CInterface* plugin, const std::string& source) {
    try {
        plugin->SetSource(source.c_str());
    } catch (const CPluginException& e) {
        EXPECT_EQ(e.GetCode(), 1);
        return e.GetMessage();
    }
    return "";
}

TEST_F(ConsoleReaderPlugin, SourceNeedsOneConsoleAndAFolder) {
    LoadedConsoleReader plugin(0);
    ASSERT_NE(plugin.Get(), nullptr);
    EXPECT_STREQ(plugin->GetStationName(), "Vantage Pro 1&2 console");
    const std::string folder = m_data.Path() + "/*.*;";
    struct Case {
        std::string source, message;
    };
    const Case cases[] = {
        {folder, "names no console"},
        {"tcp:127.0.0.1:1;", "names no archive folder"},
        {"tcp:127.0.0.1:1;tcp:127.0.0.1:2;" + folder, "names two consoles"},
        {"tcp:127.0.0.1:99999;" + folder, "port must be a number"},
        {"serial:/dev/ttyS0:14400;" + folder, "not 14400"},
    };
    // Only a fragment of each message is matched. An accepted source gives "", where find returns
    // npos, so it fails too.
    for (const Case& c : cases) {
        const std::string message = MessageOf(plugin.Get(), c.source);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.source << ": " << message;
    }
}

TEST_F(ConsoleReaderPlugin, ServesTheConsolesRecordsAndFollowsNewOnes) {
    WriteSettings(2);
    ServedSimulator sim(OptionsAt({2024, 5, 10, 12, 2}, 200), true);
    LoadedConsoleReader plugin(0x1000);
    ASSERT_NE(plugin.Get(), nullptr);
    const std::string source = sim.address.text + ";" + m_data.Path() + "/*.*;";
    std::vector<ConsoleRecord> memory = sim.simulator.Memory();
    // The worker must first download all 200 records; 60 seconds is the limit for that.
    ASSERT_TRUE(WaitForRange(plugin.Get(), source, TimeOf(memory.back()), 60)) << m_lastMessage;

    // Through the plugin: the second slot's series, every record.
    CData* records = nullptr;
    plugin->GetRecords(0, 0xFFFFFFFFu, &records);
    ASSERT_NE(records, nullptr);
    // A time base of 1 is expected for the outdoor temperature series.
    EXPECT_EQ(records->GetTimeBase(kOutdoorTemperature), 1);
    const std::vector<uint32_t>& times = records->GetTimes(kOutdoorTemperature);
    ASSERT_EQ(times.size(), 200u);
    EXPECT_EQ(times.front(), TimeOf(memory.front()));
    EXPECT_EQ(times.back(), TimeOf(memory.back()));

    // The console writes two more records: the LOOP packet's next-record
    // slot moves and a download follows.
    sim.simulator.AdvanceClock(600);
    // 600 seconds of clock are two 5-minute intervals, so 200 records become 202.
    memory = sim.simulator.Memory();
    ASSERT_EQ(memory.size(), 202u);
    ASSERT_TRUE(WaitForRange(plugin.Get(), source, TimeOf(memory.back()), 60)) << m_lastMessage;
    ExpectFolderHolds(m_data.Path(), memory);
    // The console keeps daylight-saving time: the archive is read that way.
    EXPECT_EQ(CIniFile(m_home.File("Plugins/Tarnlink_Plugin_2.cfg"))
                  .GetInt("GENERAL", "StationUseDST", 0),
              1);
    // No clock was set, because the settings file has SetClock=0.
    EXPECT_EQ(sim.simulator.GetCounters().clockSets, 0);
}

TEST_F(ConsoleReaderPlugin, HeldDownloadsLeaveTheFolderAloneAndTheProbeAnswers) {
    ServedSimulator sim(OptionsAt({2024, 5, 10, 12, 2}, 50), true);
    LoadedConsoleReader plugin(0);
    ASSERT_NE(plugin.Get(), nullptr);
    ASSERT_NE(plugin.probe, nullptr);
    ASSERT_NE(plugin.hold, nullptr);
    // Downloads are held before the source is set, so the worker never connects. The connections
    // counter stays 0 and the folder stays empty.
    plugin.hold(1);
    const std::string source = sim.address.text + ";" + m_data.Path() + "/*.*;";
    plugin->SetSource(source.c_str());
    // The pause gives a worker time to act if the hold did not stop it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    uint32_t first = 0, last = 0;
    try {
        plugin->GetTimeRange(&first, &last);
        ADD_FAILURE() << "a time range from an empty folder";
    } catch (const CPluginException& e) {
        EXPECT_NE(e.GetMessage().find("No archive yet"), std::string::npos) << e.GetMessage();
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_data.Path()));
    EXPECT_EQ(sim.simulator.GetCounters().connections, 0);

    char report[512];
    // The probe is expected to return 1 for a console that answers, and to fill the 512-byte
    // report with its kind and firmware.
    EXPECT_EQ(plugin.probe(source.c_str(), report, sizeof report), 1) << report;
    EXPECT_NE(std::string(report).find(
                  "Vantage Pro or Pro2, firmware Apr 24 2002 (1.90), 5-minute archive"),
              std::string::npos)
        << report;
    EXPECT_EQ(sim.simulator.GetCounters().clockSets, 0);  // a probe only looks
    // A source naming no console is expected to give -1. A console address with nothing listening
    // on it is expected to give 0.
    EXPECT_EQ(plugin.probe((m_data.Path() + "/*.*;").c_str(), report, sizeof report), -1);
    EXPECT_EQ(plugin.probe("tcp:127.0.0.1:1;", report, sizeof report), 0);
    EXPECT_NE(std::string(report).find("does not accept a connection"), std::string::npos)
        << report;
    // The probe is checked to have written nothing into the archive folder.
    EXPECT_TRUE(std::filesystem::is_empty(m_data.Path()));
}

}  // namespace
