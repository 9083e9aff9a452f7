// The program as a user runs it: the nimbulo binary of the build started on a
// station home, stopped with a signal, asked to check a home, to store a
// password and to draw a graph.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AppTestSupport.h"
#include "IniFile.h"
#include "NBOptions.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(NB_BIN_DIR) + "/nimbulo";

struct ProgramRun {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string output;
};

// Runs the program to its end with `input` on standard input; standard
// output and error are collected together.
ProgramRun RunProgram(const TempDir& scratch, const std::vector<std::string>& args,
                      const std::string& input = "") {
    const std::string in = scratch.File("stdin.txt"), out = scratch.File("output.txt");
    std::ofstream(in) << input;
    const pid_t pid = fork();
    if (pid == 0) {
        freopen(in.c_str(), "r", stdin);
        freopen(out.c_str(), "w", stdout);
        dup2(fileno(stdout), STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadWholeFile(out);
    return run;
}

// A headless program in the background, stopped with SIGTERM at the end of
// the scope unless the test stopped it first.
class Background {
  public:
    Background(const std::string& home, const std::string& output) {
        m_pid = fork();
        if (m_pid == 0) {
            freopen(output.c_str(), "w", stdout);
            dup2(fileno(stdout), STDERR_FILENO);
            execl(kProgram.c_str(), kProgram.c_str(), "--home", home.c_str(), "--headless",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Background() {
        if (m_pid > 0)
            Stop(SIGTERM);
    }
    // Sends `signal` and waits for the end; the exit status, -1 if killed.
    int Stop(int signal) {
        kill(m_pid, signal);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t m_pid = -1;
};

// Waits until `file` holds `text`; false after a minute (a hung start).
bool WaitFor(const std::string& file, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadWholeFile(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

TEST(ProgramTest, RunsHeadlessUntilStoppedAndRefusesASecondCopy) {
    StationHome station(1);
    station.WriteSettings();
    TempDir scratch;
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        fs::remove(station.File("Logs/Nimbulo.log"));
        Background program(station.Home(), scratch.File("headless.txt"));
        ASSERT_TRUE(WaitFor(station.File("Logs/Nimbulo.log"), "and saved"))
            << ReadWholeFile(scratch.File("headless.txt"));

        const ProgramRun second = RunProgram(scratch, {"--home", station.Home(), "--headless"});
        EXPECT_NE(second.status, 0);
        EXPECT_NE(second.output.find("already running with this application folder"),
                  std::string::npos)
            << second.output;

        EXPECT_EQ(program.Stop(signal), 0) << ReadWholeFile(scratch.File("headless.txt"));
        const std::string log = ReadWholeFile(station.File("Logs/Nimbulo.log"));
        EXPECT_NE(log.find("received: closing"), std::string::npos);
        EXPECT_NE(log.find("Closed"), std::string::npos);
        EXPECT_TRUE(fs::exists(station.File("Database.bin")));
    }
    // The settings were written back, keeping what the user wrote.
    CIniFile settings(station.File("config.cfg"));
    EXPECT_EQ(settings.GetString("PLUGIN_1", "Source00", ""), station.Archives() + "/*.*");
    EXPECT_EQ(settings.GetString("GENERAL", "Confirm", ""), "1");
}

TEST(ProgramTest, AFirstRunCreatesItsSettingsPrivately) {
    TempDir home, scratch;
    Background program(home.Path(), scratch.File("headless.txt"));
    ASSERT_TRUE(WaitFor(home.File("Logs/Nimbulo.log"), "Running headless"));
    EXPECT_EQ(program.Stop(SIGTERM), 0);
    struct stat info {};
    ASSERT_EQ(stat(home.File("config.cfg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "config.cfg holds passwords";
    EXPECT_NE(ReadWholeFile(scratch.File("headless.txt")).find("nimbulo --check"),
              std::string::npos);
}

TEST(ProgramTest, CheckSaysWhatIsWrongInPlainWords) {
    StationHome station(1);
    TempDir scratch;
    station.WriteSettings();
    ProgramRun good = RunProgram(scratch, {"--home", station.Home(), "--check"});
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_NE(good.output.find("All is well."), std::string::npos) << good.output;
    EXPECT_NE(good.output.find("records from 2024-01-01"), std::string::npos) << good.output;

    const std::string before = "[PLUGIN_1]\nPlugin=Nothing.so\nSource00=/no/such/folder/*.*\n";
    station.WriteText("config.cfg", before);
    ProgramRun bad = RunProgram(scratch, {"--home", station.Home(), "--check"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("Nothing.so does not exist"), std::string::npos) << bad.output;
    EXPECT_NE(bad.output.find("/no/such/folder does not exist"), std::string::npos);
    EXPECT_NE(bad.output.find("the sources hold no records"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(station.File("config.cfg")), before) << "a check changes nothing";

    station.WriteText("config.cfg", "[PLUGIN_1]\nPlugin=LexiconEn.txt\n");
    fs::copy_file(std::string(NB_BIN_DIR) + "/LexiconEn.txt",
                  station.File("Plugins/LexiconEn.txt"));
    ProgramRun notPlugin = RunProgram(scratch, {"--home", station.Home(), "--check"});
    EXPECT_NE(notPlugin.output.find("is not a Nimbulo station plugin"), std::string::npos)
        << notPlugin.output;
    EXPECT_NE(notPlugin.output.find("PLUGIN_1 has no source"), std::string::npos);
}

TEST(ProgramTest, StoresAPasswordScrambledAndDrawsAGraph) {
    StationHome station(1);
    TempDir scratch;
    station.WriteSettings();
    // Written by the user as most files are, readable by everyone: a check
    // says so, and storing a password makes the file owner-only.
    const std::string config = station.File("config.cfg");
    ASSERT_EQ(chmod(config.c_str(), 0644), 0);
    ProgramRun readable = RunProgram(scratch, {"--home", station.Home(), "--check"});
    EXPECT_EQ(readable.status, 0) << readable.output;
    EXPECT_NE(readable.output.find("can be read by other users (mode 644)"), std::string::npos)
        << readable.output;
    const std::string secret = "p&ss word#1+";
    ProgramRun set =
        RunProgram(scratch, {"--home", station.Home(), "--set-password", "ftp"}, secret + "\n");
    EXPECT_EQ(set.status, 0) << set.output;
    const std::string stored =
        CIniFile(station.File("config.cfg")).GetString("FTP", "Password", "");
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(ReadWholeFile(station.File("config.cfg")).find(secret), std::string::npos);
    EXPECT_EQ(CNBOptions::UnscramblePassword(stored), secret);
    EXPECT_EQ(set.output.find(secret), std::string::npos) << "never shown";
    struct stat info {};
    ASSERT_EQ(stat(config.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ProgramRun privateCheck = RunProgram(scratch, {"--home", station.Home(), "--check"});
    EXPECT_EQ(privateCheck.output.find("other users"), std::string::npos) << privateCheck.output;
    // Opened again by hand: a password readable by others is a problem.
    ASSERT_EQ(chmod(config.c_str(), 0644), 0);
    ProgramRun exposed = RunProgram(scratch, {"--home", station.Home(), "--check"});
    EXPECT_EQ(exposed.status, 1) << exposed.output;
    EXPECT_NE(exposed.output.find("holds passwords and other users can read it (mode 644)"),
              std::string::npos)
        << exposed.output;

    ProgramRun unknown =
        RunProgram(scratch, {"--home", station.Home(), "--set-password", "HTTP"}, "x\n");
    EXPECT_EQ(unknown.status, 2);

    ProgramRun render =
        RunProgram(scratch, {"--home", station.Home(), "--render", station.File("g.png")});
    EXPECT_EQ(render.status, 0) << render.output;
    EXPECT_EQ(ReadWholeFile(station.File("g.png")).substr(1, 3), "PNG");

    EXPECT_EQ(RunProgram(scratch, {"--version"}).output, "Nimbulo 3.0.35\n");
    EXPECT_EQ(RunProgram(scratch, {"--home"}).status, 2);
}
