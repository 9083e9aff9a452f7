// The real-time export with the real core on a synthetic station, against a
// real FTP server on 127.0.0.1: the shipped template filled and uploaded each
// interval, never seen half written by a reader of the server's folder; empty
// texts, names without time expansion, local targets; a server that goes away
// in the middle of a run, the restart after an error (by the service and by
// the headless program with `ForceRestartOnError`), FTP with TLS.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "FtpServiceTestSupport.h"
#include "HeadlessService.h"
#include "WdatWriter.h"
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

// The template filled by the core now over the last 24 hours, as the web
// server's /lastrecord fills it.
std::string Filled(CNimbuloApp& app, const std::string& templateText) {
    CCoreInterface* core = app.GetCore();
    const int context = core->CloneContext(app.GetContextId(kContextString), kContextString);
    uint32_t stop = static_cast<uint32_t>(time(nullptr));
    uint32_t start = stop - 86400;
    core->Control(context, kCmdPeriod, kCmdPeriodStart, &start);
    core->Control(context, kCmdPeriod, kCmdPeriodEnd, &stop);
    core->Control(context, 1281, 0, const_cast<char*>(templateText.c_str()));
    core->Process(context, 0, 0);
    int32_t length = 0;
    core->GetResult(context, 1281, kSizeQuery, &length);
    std::string text(static_cast<size_t>(length), '\0');
    core->GetResult(context, 1281, 0, text.data());
    core->FreeContext(context);
    return text;
}

// One archive record as the station wrote it, with its local time.
struct StationRecord {
    time_t time = 0;
    wdat::ArchiveRecord fields;
};

// Every archive record of the station's monthly files, in time order.
std::vector<StationRecord> ArchiveRecords(const std::vector<std::string>& files) {
    std::vector<StationRecord> records;
    for (const std::string& path : files) {
        int year = 0;
        int month = 0;
        EXPECT_EQ(std::sscanf(fs::path(path).stem().c_str(), "%d-%d", &year, &month), 2) << path;
        const std::string bytes = ReadWholeFile(path);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        for (int day = 1; day <= wdat::kMaxDay; ++day) {
            const size_t entry = wdat::kDayIndexOffset + wdat::kDayIndexEntrySize * day;
            int16_t count = 0;
            uint32_t first = 0;
            std::memcpy(&count, data + entry, 2);
            std::memcpy(&first, data + entry + 2, 4);
            for (int i = 2; i < count; ++i) {  // after the two daily summaries
                const size_t at = wdat::kHeaderSize + wdat::kRecordSize * (first + i);
                EXPECT_LE(at + wdat::kRecordSize, bytes.size());
                StationRecord record;
                record.fields = wdat::DecodeArchiveRecord(data + at);
                struct tm local {};
                local.tm_year = year - 1900;
                local.tm_mon = month - 1;
                local.tm_mday = day;
                local.tm_min = record.fields.timeOfDay;
                local.tm_isdst = -1;
                record.time = mktime(&local);
                records.push_back(record);
            }
        }
    }
    return records;
}

}  // namespace

TEST(FtpRealTimeTest, TheFileHoldsTheValuesOfTheNewestRecord) {
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    std::ofstream(station.File("rt.txt"), std::ios::binary)
        << "$Last[TIMESTAMP,%Y-%m-%d_%H:%M] $Current[outdoor_temperature] "
           "$Current[outdoor_humidity] $Max[outdoor_temperature] $Min[outdoor_temperature]";
    ExportEntry& entry = station.Options().realTime;
    entry.templateFile = station.File("rt.txt");
    entry.updateInterval = 1;
    CRecordingListener listener;
    CFTPRealTime realTime(station.App(), listener);
    ASSERT_TRUE(realTime.Start(0)) << realTime.GetError();
    ASSERT_TRUE(listener.WaitFor(kRealTimeMessage, kRealTimeUploadEnded));
    realTime.Stop();
    const time_t uploaded = time(nullptr);

    const std::vector<std::string> fields = Fields(server.Read("data.txt"));
    ASSERT_EQ(fields.size(), 5u) << server.Read("data.txt");
    // The newest record at the time of the upload, and the extremes of the
    // 24 hours before it, from the archive files themselves.
    const std::vector<StationRecord> records = ArchiveRecords(station.Archives());
    const StationRecord* newest = nullptr;
    double highest = -1e9;
    double lowest = 1e9;
    const auto celsius = [](int16_t tenthsF) { return (tenthsF / 10.0 - 32) / 1.8; };
    for (const StationRecord& r : records) {
        if (r.time > uploaded)
            break;
        newest = &r;
        if (r.time > uploaded - 86400) {
            highest = std::max(highest, celsius(r.fields.outsideTemp));
            lowest = std::min(lowest, celsius(r.fields.outsideTemp));
        }
    }
    ASSERT_NE(newest, nullptr);
    char stamp[32];
    struct tm local {};
    localtime_r(&newest->time, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H:%M", &local);
    // A record that closed between the upload and this reading is the only
    // difference allowed: then the file holds the one before.
    if (fields[0] != stamp && newest != records.data()) {
        const StationRecord* before = newest - 1;
        if (uploaded - newest->time < 60) {
            newest = before;
            localtime_r(&newest->time, &local);
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H:%M", &local);
        }
    }
    EXPECT_EQ(fields[0], stamp);
    for (const std::string& field : fields)
        ASSERT_NE(field, "NA") << server.Read("data.txt");
    EXPECT_NEAR(std::stod(fields[1]), celsius(newest->fields.outsideTemp), 0.051);
    EXPECT_NEAR(std::stod(fields[2]), newest->fields.outsideHumidity / 10.0, 0.51);
    EXPECT_NEAR(std::stod(fields[3]), highest, 0.051);
    EXPECT_NEAR(std::stod(fields[4]), lowest, 0.051);
}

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
    // The latest values are there (the outdoor temperature is the fifth field
    // after the time of day was taken out).
    EXPECT_NE(uploaded[4], "NA") << server.Read("data.txt");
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

// How often `text` occurs in `log`.
size_t Occurrences(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

TEST(FtpRealTimeTest, AnOutageIsWaitedOutAndItsLeftoverRemoved) {
    // A slow server, so that it can be killed in the middle of an upload.
    FtpTestServer::Options slow;
    slow.readLimit = 5000;
    FtpTestServer server(slow);
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    std::string big;
    const std::string line = ReadWholeFile(station.Shipped("Templates/realtime-default.txt"));
    while (big.size() < 60000)
        big += line + "\n";
    std::ofstream(station.File("big.txt"), std::ios::binary) << big;
    const size_t size = Filled(station.App(), big).size();
    ASSERT_GT(size, 10000u);  // two seconds or more at the server's pace
    station.Options().realTime.templateFile = station.File("big.txt");
    station.Options().realTime.updateInterval = 0;
    CRecordingListener listener;
    CFTPRealTime realTime(station.App(), listener);
    realTime.SetRetryDelays(std::chrono::milliseconds(200), std::chrono::milliseconds(800));
    ASSERT_TRUE(realTime.Start(0));
    // Killed in the middle of an upload, which lasts seconds at this pace.
    ASSERT_TRUE(Eventually([&] { return server.Has(".data.txt.part"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.Kill();
    ASSERT_TRUE(server.Has(".data.txt.part"));  // what the server kept of the upload
    ASSERT_TRUE(Eventually([&] { return realTime.IsWaitingForServer(); }));
    // Several tries with the server away: the service goes on.
    const int rounds = realTime.GetRounds();
    ASSERT_TRUE(Eventually([&] { return realTime.GetRounds() >= rounds + 3; }));
    EXPECT_TRUE(realTime.IsRunning());
    EXPECT_EQ(listener.Count(kRealTimeMessage, kFtpEventError), 0);

    server.NextOptions().readLimit = 0;
    server.Start();
    ASSERT_TRUE(Eventually([&] { return !realTime.IsWaitingForServer(); }));
    ASSERT_TRUE(server.WaitForFile("data.txt"));
    realTime.Stop();
    EXPECT_EQ(realTime.GetError(), "");
    EXPECT_EQ(server.Read("data.txt").size(), size);
    // The leftover went at the new connection.
    EXPECT_FALSE(server.Has(".data.txt.part"));
    EXPECT_GE(server.Count("command DELE .data.txt.part"), 1);
    EXPECT_EQ(listener.Count(kRealTimeMessage, kFtpEventError), 0);
    EXPECT_EQ(listener.Count(kRealTimeMessage, kFtpEventStopped), 1);
    // The outage is logged when it begins and when it ends, not at each try.
    const std::string log = station.Log("FTP-RealTime.log");
    EXPECT_EQ(Occurrences(log, "The server cannot be reached"), 1u) << log;
    EXPECT_EQ(Occurrences(log, "The server answers again"), 1u) << log;
    EXPECT_EQ(Occurrences(log, "Unable to connect"), 0u) << log;
    EXPECT_EQ(Occurrences(log, "Unable to send buffer."), 1u) << log;
    EXPECT_EQ(log.find(station.Password()), std::string::npos);
}

TEST(FtpRealTimeTest, AFailureThatDoesNotPassEndsTheRun) {
    // A server that refuses every file for good (5xx): no waiting for it.
    FtpTestServer::Options refusing;
    refusing.refuseStor = 553;
    FtpTestServer server(refusing);
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    station.Options().realTime.updateInterval = 1;
    CRecordingListener listener;
    CFTPRealTime realTime(station.App(), listener);
    realTime.SetRetryDelays(std::chrono::milliseconds(100), std::chrono::milliseconds(100));
    ASSERT_TRUE(realTime.Start(0));
    ASSERT_TRUE(listener.WaitFor(kRealTimeMessage, kFtpEventError));
    EXPECT_EQ(realTime.GetError().rfind(
                  "Main thread stopped due to an error. Unable to send buffer. ", 0),
              0u)
        << realTime.GetError();
    EXPECT_EQ(server.Count("command STOR"), 1);
    const std::string log = station.Log("FTP-RealTime.log");
    EXPECT_NE(log.find("Close connection."), std::string::npos) << log;
    realTime.Stop();
}

TEST(FtpRealTimeTest, TheHeadlessProgramRestartsTheServiceAfterAnError) {
    // A server that refuses the file for good: an error that ends the run
    // (an outage would be waited out by the service itself).
    FtpTestServer::Options refusing;
    refusing.refuseStor = 553;
    FtpTestServer server(refusing);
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
