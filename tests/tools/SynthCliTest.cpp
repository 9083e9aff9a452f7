// The nimbulo-synth program, run as a user runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveBytes.h"
#include "LiveStation.h"
#include "SyntheticStation.h"
#include "TempDir.h"

namespace {

using namespace archive_bytes;

struct SynthRun {
    int status;
    std::string output;  // standard output and error together
};

SynthRun Synth(const std::string& arguments) {
    const std::string command = std::string(NB_BIN_DIR) + "/nimbulo-synth " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, "cannot run " + command};
    }
    SynthRun run{0, ""};
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(SynthCli, WritesTheMonthsItWasAskedFor) {
    TempDir dir;
    const std::string out = dir.File("nested/archives");
    const SynthRun run = Synth(
        "--start 2024-02 --months 2 --interval 30 --seed 9 --rain-collector 0x2000 --out " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, out + "/2024-02.wlk (1450 records)")) << run.output;
    EXPECT_TRUE(Contains(run.output, out + "/2024-03.wlk (1550 records)")) << run.output;

    // The options reach the model unchanged: the files are those the library
    // writes for the same options.
    nbsynth::StationOptions options;
    options.intervalMinutes = 30;
    options.seed = 9;
    options.rainCollector = 0x2000;
    const auto expected = nbsynth::GenerateMonths(options, 2024, 2, 2, dir.File("library"));
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(ReadBytes(out + "/2024-02.wlk"), ReadBytes(expected[0]));
    EXPECT_EQ(ReadBytes(out + "/2024-03.wlk"), ReadBytes(expected[1]));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 2);
}

TEST(SynthCli, DefaultsAndEqualsForm) {
    TempDir dir;
    const SynthRun run = Synth("--start=2023-04 --out=" + dir.Path());
    ASSERT_EQ(run.status, 0) << run.output;
    const Bytes bytes = ReadBytes(dir.File("2023-04.wlk"));
    ASSERT_EQ(bytes.size(), 212u + 88u * 30 * 290);  // one month, 5 minutes
    const Reading r = Read(bytes, RecordOffset(2));
    EXPECT_EQ(r.interval, 5);
    EXPECT_EQ(r.rainCollector, 0x1000);
}

TEST(SynthCli, ExplainsBadOptions) {
    TempDir dir;
    const std::string out = " --out " + dir.Path();
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"--start 2024-13" + out, "--start expects a month as YYYY-MM"},
        {"--start 24-01" + out, "--start expects a month as YYYY-MM"},
        {"--start 2024-1x" + out, "--start expects a month as YYYY-MM"},
        {"--start 2024-01 --interval 7" + out, "--interval expects 1, 5, 10 or 30 minutes"},
        {"--start 2024-01 --interval five" + out, "--interval expects"},
        {"--start 2024-01 --months 0" + out, "--months expects a whole number"},
        {"--start 2024-01 --months 3x" + out, "--months expects a whole number"},
        {"--start 2024-01 --seed -3" + out, "--seed expects a whole number"},
        {"--start 2024-01 --rain-collector 0x4000" + out, "--rain-collector expects 0x0000"},
        {"--start 2024-01 --rain-collector 0x10000" + out, "--rain-collector expects"},
        {"--start 2024-01 --colour blue" + out, "unknown option \"--colour\""},
        {"--start 2024-01 extra" + out, "unexpected argument \"extra\""},
        {out, "--start is required"},
        {"--start 2024-01", "--out is required"},
        {"--start 2024-01 --out", "--out needs a value"},
        {"--start 9999-12 --months 2" + out, "the last month would be after 9999-12"},
        {"--until 2024-02-30T10:00" + out, "--until expects \"now\" or a time as YYYY-MM-DDTHH:MM"},
        {"--until 2024-02-10" + out, "--until expects"},
        {"--until 2024-02-10T24:00" + out, "--until expects"},
        {"--until 2024-02-10T10:00 --months 2" + out, "--months goes with whole months"},
        {"--live --months 2" + out, "--months goes with whole months"},
        {"--live --until 2024-02-10T10:00" + out, "--live writes up to now"},
        {"--start 2024-03 --until 2024-03-01T00:03" + out,
         "nothing to write: no record of 2024-03 closes by --until"},
        {"--start 9999-12 --live" + out, "--start 9999-12 is after the current month"},
    };
    for (const Case& c : cases) {
        const SynthRun run = Synth(c.arguments);
        EXPECT_NE(run.status, 0) << c.arguments;
        EXPECT_TRUE(Contains(run.output, "nimbulo-synth: " + c.message)) << c.arguments << "\n"
                                                                         << run.output;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(SynthCli, UntilWritesTheRecordsUpToATime) {
    TempDir dir;
    nbsynth::StationOptions options;
    options.intervalMinutes = 10;
    options.seed = 4;
    const std::string out = dir.File("until");
    const SynthRun run =
        Synth("--start 2024-01 --until 2024-02-10T12:07 --interval 10 --seed 4 --out " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    // Nine whole days of 144 records and half a day, with the summaries.
    EXPECT_TRUE(Contains(run.output, out + "/2024-02.wlk (1388 records)")) << run.output;
    const auto bulk = nbsynth::GenerateMonths(options, 2024, 1, 1, dir.File("bulk"));
    EXPECT_EQ(ReadBytes(out + "/2024-01.wlk"), ReadBytes(bulk[0]));
    const Bytes february = ReadBytes(out + "/2024-02.wlk");
    EXPECT_EQ(ArchiveFault(february), "");
    EXPECT_EQ(Read(february, ArchiveRecords(february, 10).back()).timeOfDay, 12 * 60);
    EXPECT_EQ(Entry(february, 11).count, 0);
    {
        nbsynth::ArchiveLogger logger(options, 2024, 2, dir.File("logger"));
        logger.LogUntil(nbsynth::StationMinute(2024, 2, 10, 12 * 60));
    }
    EXPECT_EQ(february, ReadBytes(dir.File("logger/2024-02.wlk")));

    // Without --start, the month of the last record: midnight closes February.
    const SynthRun month =
        Synth("--until 2024-03-01T00:00 --interval 10 --seed 4 --out " + dir.File("month"));
    ASSERT_EQ(month.status, 0) << month.output;
    const auto whole = nbsynth::GenerateMonths(options, 2024, 2, 1, dir.File("whole"));
    EXPECT_EQ(ReadBytes(dir.File("month/2024-02.wlk")), ReadBytes(whole[0]));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("month")), {}), 1);
}

// The program running in the background, its output read as it comes.
class RunningSynth {
  public:
    explicit RunningSynth(const std::vector<std::string>& arguments) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::string program = std::string(NB_BIN_DIR) + "/nimbulo-synth";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        m_output = fdopen(fds[0], "r");
    }
    ~RunningSynth() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output != nullptr) {
            std::fclose(m_output);
        }
    }
    RunningSynth(const RunningSynth&) = delete;
    RunningSynth& operator=(const RunningSynth&) = delete;

    // Reads output until a line starting with `prefix`; false when the
    // output ends first.
    bool ReadUntil(const std::string& prefix) {
        char line[1024];
        while (m_output != nullptr && std::fgets(line, sizeof line, m_output) != nullptr) {
            m_text += line;
            if (std::string(line).rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    // Sends `signal` and waits for the end; the exit status, -1 when the
    // program did not exit by itself.
    int Stop(int signal) {
        if (m_pid <= 0) {
            return -1;
        }
        kill(m_pid, signal);
        ReadUntil("\x01");  // the rest of the output
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Output() const { return m_text; }

  private:
    pid_t m_pid = -1;
    FILE* m_output = nullptr;
    std::string m_text;
};

TEST(SynthCli, LiveRunsUntilASignalAndLeavesCompleteFiles) {
    for (int signal : {SIGTERM, SIGINT}) {
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string out = dir.File("live");
        RunningSynth synth({"--live", "--interval", "30", "--seed", "2", "--out", out});
        ASSERT_TRUE(synth.ReadUntil("live: a record every 30 min")) << synth.Output();
        EXPECT_EQ(synth.Stop(signal), 0) << synth.Output();
        EXPECT_TRUE(Contains(synth.Output(), "stopped by " + name)) << synth.Output();

        // The month of now (and the one before, just after a month began),
        // each file what a logger writes in one go up to its last record.
        nbsynth::StationOptions options;
        options.intervalMinutes = 30;
        options.seed = 2;
        for (const auto& item : std::filesystem::directory_iterator(out)) {
            SCOPED_TRACE(item.path().string());
            ASSERT_EQ(item.path().extension(), ".wlk");  // nothing else is left behind
            const Bytes bytes = ReadBytes(item.path().string());
            ASSERT_EQ(ArchiveFault(bytes), "");
            const std::string stem = item.path().stem().string();
            const int year = std::stoi(stem.substr(0, 4)), month = std::stoi(stem.substr(5, 2));
            int lastDay = 31;
            while (lastDay > 1 && Entry(bytes, lastDay).count == 0) {
                --lastDay;
            }
            const int minutes = Read(bytes, ArchiveRecords(bytes, lastDay).back()).timeOfDay;
            nbsynth::ArchiveLogger logger(options, year, month, dir.File("again"));
            logger.LogUntil(nbsynth::StationMinute(year, month, lastDay, minutes));
            EXPECT_EQ(bytes, ReadBytes(dir.File("again/" + stem + ".wlk")));
        }
    }
}

TEST(SynthCli, ReportsAnOutputFolderItCannotCreate) {
    TempDir dir;
    std::FILE* file = std::fopen(dir.File("plain-file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const SynthRun run = Synth("--start 2024-01 --out " + dir.File("plain-file/archives"));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.output, "cannot create folder " + dir.File("plain-file/archives")))
        << run.output;
}

TEST(SynthCli, Help) {
    const SynthRun run = Synth("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Contains(run.output, "Usage: nimbulo-synth --start YYYY-MM --out DIR"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "--rain-collector TYPE")) << run.output;
    EXPECT_TRUE(Contains(run.output, "--until TIME")) << run.output;
    EXPECT_TRUE(Contains(run.output, "--live")) << run.output;
}

}  // namespace
