// The real-time export with the real core on a synthetic station, against a
// real FTP server on 127.0.0.1: the shipped template filled and uploaded each
// interval, never seen half written by a reader of the server's folder; empty
// texts, names without time expansion, local targets; a server that goes away
// in the middle of a run, the restart after an error (by the service and by
// the headless program with `ForceRestartOnError`), FTP with TLS.
#include <signal.h>

#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "FtpServiceTestSupport.h"
#include "HeadlessService.h"
#include "publish/FtpRealTime.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

// The template filled by the core now, as the export fills it.
std::string Filled(CNimbuloApp& app, const std::string& templateText) {
    CCoreInterface* core = app.GetCore();
    const int context = core->CloneContext(app.GetContextId(kContextString), kContextString);
    core->Control(context, 1281, 0, const_cast<char*>(templateText.c_str()));
    core->Process(context, 0, 0);
    int32_t length = 0;
    core->GetResult(context, 1281, kSizeQuery, &length);
    std::string text(static_cast<size_t>(length), '\0');
    core->GetResult(context, 1281, 0, text.data());
    core->FreeContext(context);
    return text;
}

}  // namespace

TEST(FtpRealTimeTest, UploadsTheFilledTemplateEveryInterval) {
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    ExportEntry& entry = station.Options().realTime;
    ASSERT_EQ(entry.remoteFile, "data.txt");
    ASSERT_EQ(entry.templateFile, station.Shipped("Templates/realtime-default.txt"));
    entry.updateInterval = 1;
    CRecordingListener listener;
    CFTPRealTime realTime(station.App(), listener);
    ASSERT_TRUE(realTime.Start(0)) << realTime.GetError();
    ASSERT_TRUE(listener.WaitFor(kRealTimeMessage, kRealTimeUploadEnded, 3));
    realTime.Stop();
    EXPECT_EQ(realTime.GetError(), "");

    // The fields but the time of day (the second field) are those the core
    // gives now.
    std::vector<std::string> uploaded = Fields(server.Read("data.txt"));
    std::vector<std::string> expected =
        Fields(Filled(station.App(), ReadWholeFile(entry.templateFile)));
    ASSERT_GT(expected.size(), 50u);
    ASSERT_EQ(uploaded.size(), expected.size());
    uploaded.erase(uploaded.begin() + 1);
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(uploaded, expected);
    EXPECT_EQ(server.Read("data.txt").find('$'), std::string::npos);

    // Uploads one interval apart on one connection, through a temporary name.
    EXPECT_GE(server.Count("command RNTO data.txt"), 3);
    EXPECT_EQ(server.Count("login"), 1);
    EXPECT_EQ(listener.Count(kRealTimeMessage, kFtpEventStarted), 1);
    EXPECT_EQ(listener.Count(kRealTimeMessage, kFtpEventTransferBegins),
              listener.Count(kRealTimeMessage, kRealTimeUploadEnded));
    EXPECT_EQ(listener.Count(kRealTimeMessage, kFtpEventStopped), 1);
    const std::string log = station.Log("FTP-RealTime.log");
    EXPECT_NE(log.find("Main thread started."), std::string::npos);
    EXPECT_NE(log.find("File exported."), std::string::npos);
    EXPECT_NE(log.find("Main thread stopped."), std::string::npos);
    EXPECT_EQ(log.find(station.Password()), std::string::npos);
}

TEST(FtpRealTimeTest, AReaderNeverSeesAHalfWrittenFile) {
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    // A large text, so that a file written in place would be seen partly (a
    // server that refuses renames shows it within a few uploads).
    std::string big;
    const std::string line = ReadWholeFile(station.Shipped("Templates/realtime-default.txt"));
    for (int i = 0; i < 200; ++i)
        big += line + "\n";
    std::ofstream(station.File("big.txt"), std::ios::binary) << big;
    station.Options().realTime.templateFile = station.File("big.txt");
    station.Options().realTime.updateInterval = 0;  // every poll
    const size_t size = Filled(station.App(), big).size();
    ASSERT_GT(size, 50000u);

    CRecordingListener listener;
    CFTPRealTime realTime(station.App(), listener);
    ASSERT_TRUE(realTime.Start(0));
    int reads = 0;
    int wrong = 0;
    while (listener.Count(kRealTimeMessage, kRealTimeUploadEnded) < 4) {
        std::ifstream in(server.RemoteFile("data.txt"), std::ios::binary);
        if (!in)
            continue;
        std::ostringstream text;
        text << in.rdbuf();
        ++reads;
        wrong += text.str().size() != size;
    }
    realTime.Stop();
    EXPECT_GT(reads, 10);
    EXPECT_EQ(wrong, 0) << reads;
}

TEST(FtpRealTimeTest, EmptyTextsNamesAndLocalTargets) {
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    TempDir local;
    struct Case {
        const char* what;
        std::string templateText;
        std::string remoteFile;
    };
    for (const Case& c :
         {Case{"empty text", "", "empty.txt"},
          Case{"name kept as it is", "$Current[outdoor_temperature]", "data-%H.txt"},
          Case{"local target", "$Current[outdoor_temperature]", local.File("now.txt")}}) {
        SCOPED_TRACE(c.what);
        std::ofstream(station.File("rt.txt"), std::ios::binary) << c.templateText;
        ExportEntry& entry = station.Options().realTime;
        entry.templateFile = station.File("rt.txt");
        entry.remoteFile = c.remoteFile;
        entry.updateInterval = 1;
        CRecordingListener listener;
        CFTPRealTime realTime(station.App(), listener);
        ASSERT_TRUE(realTime.Start(0));
        ASSERT_TRUE(Eventually([&] { return realTime.GetRounds() >= 2; }));
        realTime.Stop();
        EXPECT_EQ(realTime.GetError(), "");
        const std::string expected = Filled(station.App(), c.templateText);
        if (c.templateText.empty()) {
            EXPECT_EQ(server.Count("command STOR"), 0);  // nothing sent, the rounds went on
            EXPECT_FALSE(server.Has("empty.txt"));
        } else if (c.remoteFile[0] == '/') {
            EXPECT_EQ(ReadWholeFile(c.remoteFile), expected);
            EXPECT_FALSE(server.Has("now.txt"));
        } else {
            EXPECT_EQ(server.Read("data-%H.txt"), expected);
        }
    }
}

TEST(FtpRealTimeTest, AMissingTemplateEndsTheThreadAtOnce) {
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    station.Options().realTime.templateFile = station.File("no-such-template.txt");
    CRecordingListener listener;
    CFTPRealTime realTime(station.App(), listener);
    ASSERT_TRUE(realTime.Start(0));
    ASSERT_TRUE(listener.WaitFor(kRealTimeMessage, kFtpEventError));
    EXPECT_EQ(realTime.GetError(), "Main thread stopped due to an error. Unable to open template " +
                                       station.File("no-such-template.txt"));
    EXPECT_TRUE(Eventually([&] { return !realTime.IsRunning(); }));
    EXPECT_EQ(server.Count("connect"), 0);
}

TEST(FtpRealTimeTest, AServerThatGoesAwayEndsTheRunAndARestartRecovers) {
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    station.Options().realTime.updateInterval = 1;
    CRecordingListener listener;
    CFTPRealTime realTime(station.App(), listener);
    ASSERT_TRUE(realTime.Start(0));
    ASSERT_TRUE(listener.WaitFor(kRealTimeMessage, kRealTimeUploadEnded));
    server.Kill();
    ASSERT_TRUE(listener.WaitFor(kRealTimeMessage, kFtpEventError));
    EXPECT_EQ(realTime.GetError().rfind(
                  "Main thread stopped due to an error. Unable to send buffer. ", 0),
              0u)
        << realTime.GetError();
    const std::string log = station.Log("FTP-RealTime.log");
    EXPECT_NE(log.find("Close connection."), std::string::npos) << log;
    EXPECT_EQ(log.find(station.Password()), std::string::npos);
    realTime.Stop();

    // Started again (after a short delay here; the program waits 60 s) while
    // the server is still away: it fails to connect; once back, it uploads.
    fs::remove(server.RemoteFile("data.txt"));
    ASSERT_TRUE(realTime.Start(1));
    ASSERT_TRUE(listener.WaitFor(kRealTimeMessage, kFtpEventError, 2));
    EXPECT_EQ(realTime.GetError(),
              "Main thread stopped due to an error. Unable to connect, error 7.\nCheck "
              "connection parameters.");
    realTime.Stop();
    server.Start();
    ASSERT_TRUE(realTime.Start(1));
    ASSERT_TRUE(server.WaitForFile("data.txt"));
    realTime.Stop();
    EXPECT_EQ(realTime.GetError(), "");
}

TEST(FtpRealTimeTest, TheHeadlessProgramRestartsTheServiceAfterAnError) {
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    CNBOptions& options = station.Options();
    options.statsAutoUpdate = 0;
    options.realTimeAtStartup = 1;
    options.forceRestartOnError = 1;
    options.realTime.updateInterval = 1;
    CHeadlessService headless(station.App());
    pthread_t loop{};
    std::promise<pthread_t> started;
    std::thread runner([&] {
        CHeadlessService::BlockStopSignals();
        started.set_value(pthread_self());
        headless.Run();
    });
    loop = started.get_future().get();
    ASSERT_TRUE(server.WaitForFile("data.txt"));
    server.Kill();
    // The loop logs the error and starts the service again, to begin in 60 s.
    EXPECT_TRUE(Eventually([&] {
        return station.Log("Nimbulo.log").find("starting again in 60 s (ForceRestartOnError)") !=
               std::string::npos;
    }));
    EXPECT_TRUE(Eventually([&] {
        const std::string log = station.Log("FTP-RealTime.log");
        size_t starts = 0;
        for (size_t at = log.find("Main thread started."); at != std::string::npos;
             at = log.find("Main thread started.", at + 1))
            ++starts;
        return starts == 2;
    }));
    pthread_kill(loop, SIGTERM);
    runner.join();
    const std::string log = station.Log("Nimbulo.log");
    EXPECT_NE(log.find("Real-time export stopped on an error (Main thread stopped due to an "
                       "error. Unable to send buffer."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(station.Password()), std::string::npos);
}

TEST(FtpRealTimeTest, FtpsFromTheSettings) {
    TestCertificate certificate;
    ASSERT_TRUE(certificate.Made());
    FtpTestServer::Options tls;
    tls.certFile = certificate.Certificate();
    tls.keyFile = certificate.Key();
    FtpTestServer server(tls);
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    CNBOptions& options = station.Options();
    // The keys are written when they differ from their defaults and read back.
    options.ftpProtocol = "ftps";
    options.ftpCaFile = certificate.Certificate();
    ASSERT_TRUE(options.WriteSettings(false));
    const std::string written = ReadWholeFile(options.GetSettingsPath());
    EXPECT_NE(written.find("Protocol=ftps\r\n"), std::string::npos);
    EXPECT_NE(written.find("CAFile=" + certificate.Certificate() + "\r\n"), std::string::npos);
    CNBOptions read(options.GetFolders());
    read.ReadSettings(false);
    EXPECT_EQ(read.ftpProtocol, "ftps");
    EXPECT_EQ(read.ftpCaFile, certificate.Certificate());

    options.realTime.updateInterval = 1;
    CRecordingListener listener;
    CFTPRealTime realTime(station.App(), listener);
    ASSERT_TRUE(realTime.Start(0)) << realTime.GetError();
    ASSERT_TRUE(listener.WaitFor(kRealTimeMessage, kRealTimeUploadEnded));
    realTime.Stop();
    EXPECT_TRUE(server.Has("data.txt"));
    EXPECT_EQ(server.Count("command AUTH TLS"), 1);

    // A protocol the program does not know: no start, and a text that says
    // what to write.
    options.ftpProtocol = "sftp";
    EXPECT_FALSE(realTime.Start(0));
    EXPECT_EQ(realTime.GetError(),
              "Unknown protocol \"sftp\" in the FTP settings (Protocol): use ftp, or ftps for "
              "FTP over TLS.");
    EXPECT_FALSE(realTime.IsRunning());
    // Back to the defaults, the keys leave the file.
    options.ftpProtocol = "ftp";
    options.ftpCaFile.clear();
    ASSERT_TRUE(options.WriteSettings(false));
    EXPECT_EQ(ReadWholeFile(options.GetSettingsPath()).find("Protocol="), std::string::npos);
    EXPECT_EQ(ReadWholeFile(options.GetSettingsPath()).find("CAFile="), std::string::npos);
}

TEST(FtpRealTimeTest, AStopEndsAnUploadToAServerThatStoppedAnswering) {
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    station.Options().realTime.updateInterval = 0;
    CRecordingListener listener;
    CFTPRealTime realTime(station.App(), listener);
    ASSERT_TRUE(realTime.Start(0));
    ASSERT_TRUE(listener.WaitFor(kRealTimeMessage, kRealTimeUploadEnded));
    server.Pause();
    const int begun = listener.Count(kRealTimeMessage, kFtpEventTransferBegins);
    ASSERT_TRUE(listener.WaitFor(kRealTimeMessage, kFtpEventTransferBegins, begun + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // waiting on the server
    realTime.Stop();
    server.Resume();
    // The stop ended the upload, not the stall time-out (which is an error).
    EXPECT_FALSE(realTime.IsRunning());
    EXPECT_EQ(realTime.GetError(), "");
    EXPECT_EQ(listener.Count(kRealTimeMessage, kFtpEventError), 0);
    EXPECT_EQ(listener.Count(kRealTimeMessage, kFtpEventStopped), 1);
}
