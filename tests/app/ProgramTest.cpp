// The program as a user runs it: the nimbulo binary of the build started on a
// station home, stopped with a signal, asked to check a home, to store a
// password and to draw a graph.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AppTestSupport.h"
#include "IniFile.h"
#include "LoopbackPort.h"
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

// Damaged values in config.cfg: a check names each in words and ends with its
// findings, and a headless start runs and stops cleanly; neither ends on an
// exception of the file system.
TEST(ProgramTest, DamagedPathSettingsAreFindingsNotCrashes) {
    StationHome station(1);
    TempDir scratch;
    std::string binaryRun;  // every byte but NUL, the line ends and the list separator
    for (int i = 0; i < 300; ++i) {
        const char c = static_cast<char>(1 + (i * 37) % 255);
        if (c != '\n' && c != '\r' && c != ';' && c != '/')
            binaryRun += c;
    }
    const std::string source = "Source00=" + station.Archives() + "/*.*\n";
    struct Case {
        const char* name;
        std::string settings;
        std::string finding;
    } cases[] = {
        {"a plugin name of 5,000 characters",
         "[PLUGIN_1]\nPlugin=" + std::string(5000, 'P') + ".so\n" + source,
         "has a name too long for the file system"},
        {"a source of binary bytes", "[PLUGIN_1]\nPlugin=WlkReader.so\nSource00=" + binaryRun + "/*.*\n",
         "has a name too long for the file system"},
        {"a stylesheet under a file",
         "[PLUGIN_1]\nPlugin=WlkReader.so\n" + source + "[GENERAL]\nStylesheet=" +
             station.File("config.cfg") + "/day.xml\n",
         "a part of it is a file, not a folder"},
        {"a folder where a file is expected",
         "[PLUGIN_1]\nPlugin=WlkReader.so\n" + source + "[GENERAL]\nStylesheet=" +
             station.Archives() + "\n",
         "is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station.WriteText("config.cfg", "[VERSION]\nVersion=3.0.35\n" + c.settings);
        const ProgramRun check = RunProgram(scratch, {"--home", station.Home(), "--check"});
        EXPECT_EQ(check.status, 1) << check.output;
        EXPECT_NE(check.output.find("PROBLEM"), std::string::npos) << check.output;
        EXPECT_NE(check.output.find(c.finding), std::string::npos) << check.output;
        EXPECT_NE(check.output.find("problem(s) to fix."), std::string::npos) << check.output;
        EXPECT_LT(check.output.size(), 8000u) << "a damaged value is shortened in the report";

        fs::remove(station.File("Logs/Nimbulo.log"));
        Background program(station.Home(), scratch.File("headless.txt"));
        ASSERT_TRUE(WaitFor(station.File("Logs/Nimbulo.log"), "Running headless"))
            << ReadWholeFile(scratch.File("headless.txt"));
        EXPECT_EQ(program.Stop(SIGTERM), 0) << ReadWholeFile(scratch.File("headless.txt"));
        EXPECT_EQ(ReadWholeFile(scratch.File("headless.txt")).find("terminate called"),
                  std::string::npos);
    }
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

// SIGTERM ends the program while a client reads a large answer slowly: the
// program does not wait for the client.
TEST(ProgramTest, StopsWhileAClientSlowlyReadsALargeAnswer) {
    StationHome station(2);
    const int port = FreeLoopbackPort();
    station.WriteSettings("[HTTP]\r\nAtStartup=1\r\nPort=" + std::to_string(port) +
                          "\r\nAddress=127.0.0.1\r\n[STATISTICS]\r\nStatsAutoUpdate=0\r\n");
    TempDir scratch;
    Background program(station.Home(), scratch.File("headless.txt"));
    ASSERT_TRUE(WaitFor(station.File("Logs/HTTP-Server.log"), "Main thread started."))
        << ReadWholeFile(scratch.File("headless.txt"));
    int client = -1;
    for (int attempt = 0; attempt < 600 && client < 0; ++attempt) {
        client = socket(AF_INET, SOCK_STREAM, 0);
        // A small receive window, so that the server's sends wait on the
        // client.
        const int window = 16384;
        setsockopt(client, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            client = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_GE(client, 0);
    // A month of every probe: megabytes of text.
    std::string probes = "0";
    for (int p = 1; p < 57; ++p)
        probes += "," + std::to_string(p);
    const std::string request = "GET /records?probes=" + probes +
                                "&starttime=1704067200&stoptime=1706659200 HTTP/1.1\r\n"
                                "Host: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(send(client, request.data(), request.size(), 0),
              static_cast<ssize_t>(request.size()));
    // Read at 256 KB/s until a quarter of a megabyte has come.
    std::string received;
    char chunk[16384];
    while (received.size() < 256 * 1024) {
        const ssize_t n = recv(client, chunk, sizeof chunk, 0);
        ASSERT_GT(n, 0) << received.substr(0, 300);
        received.append(chunk, static_cast<size_t>(n));
        std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000 / (256 * 1024)));
    }
    const size_t length = std::stoul(received.substr(received.find("Content-Length: ") + 16));
    ASSERT_GT(length, 1024u * 1024);
    // The client reads nothing more while the program stops: a program that
    // waited for the answer to be read would never end.
    EXPECT_EQ(program.Stop(SIGTERM), 0) << ReadWholeFile(scratch.File("headless.txt"));
    close(client);
}
