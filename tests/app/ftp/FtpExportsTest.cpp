// The scheduled FTP exports with the real core and archive reader on a
// synthetic station, against a real FTP server on 127.0.0.1: graphs, records
// and templates landing with the core's bytes, local targets, the periods of
// `Range`, folder exports and their synchronisation log, the connection kept
// or closed with `DynamicConnection`, the failures and their texts, the start
// delay, and the services joining the headless program.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "FtpServiceTestSupport.h"
#include "GraphCommands.h"
#include "PinnedTimeZone.h"
#include "publish/FolderSync.h"
#include "publish/FtpExports.h"
#include "publish/StartupServices.h"

namespace fs = std::filesystem;

namespace {

// Range values for an export entry, as opposed to a plain count of minutes such as 60 or 120.
// RangesChooseTheExportedPeriod checks that kToday yields records dated today and kYesterday a
// whole day of records dated the day before.
constexpr int kToday = 0x30000000;
constexpr int kYesterday = 0x40000000;

// Builds a graph export with range kToday and a 30-minute interval. The remote name may hold
// strftime fields, which ExpandRemoteName fills in. An absolute path makes the entry a local file
// write instead of an upload, as IsLocalTarget decides.
ExportEntry GraphEntry(const std::string& remote, const std::string& stylesheet, int format) {
    ExportEntry e;
    e.type = kExportGraph;
    e.format = format;
    e.range = kToday;
    e.remoteFile = remote;
    e.stylesheet = stylesheet;
    e.updateInterval = 30;
    return e;
}

// Builds a data export. probesToExport is a list with a semicolon after each probe. The default
// "5;7;" gives two data columns, which the header check in the first test shows to be outdoor
// temperature and outdoor humidity.
ExportEntry DataEntry(const std::string& remote, int format, int range,
                      const std::string& probes = "5;7;") {
    ExportEntry e;
    e.type = kExportData;
    e.format = format;
    e.range = range;
    e.remoteFile = remote;
    e.probesToExport = probes;
    e.updateInterval = 30;
    return e;
}

// The paths are stored raw here. BuildExportEntries is what turns backslashes into slashes and
// appends the trailing slash.
ExportEntry FolderEntry(const std::string& local, const std::string& remote) {
    ExportEntry e;
    e.type = kExportFolder;
    e.localDirectory = local;
    e.remoteDirectory = remote;
    e.updateInterval = 30;
    return e;
}

// The core's output for today's period, asked for the way a program would.
std::string CoreOutput(CNimbuloApp& app, int kind, const std::function<void(int)>& setup,
                       int process, int result, uint32_t flag) {
    // Works on a clone of the app's context of this kind, so the app's own context is never
    // changed. The clone is configured by setup, set to the day period ending now, processed, then
    // read back; the day period matches the kToday entries.
    CCoreInterface* core = app.GetCore();
    const int context = core->CloneContext(app.GetContextId(kind), kind);
    setup(context);
    core->Control(context, kCmdPeriod, kPeriodDay, nullptr);
    core->Control(context, kCmdPeriod, kPeriodNow, nullptr);
    core->Process(context, process, 0);
    int32_t length = 0;
    // The first call, with kSizeQuery added to the flag, only fills length. The second call reads
    // that many bytes into the string. A length of zero skips the read and gives an empty string.
    core->GetResult(context, result, static_cast<int>(flag | kSizeQuery), &length);
    std::string bytes(static_cast<size_t>(length), '\0');
    if (length > 0)
        core->GetResult(context, result, static_cast<int>(flag), bytes.data());
    // Each call frees the context it cloned, so the helper can be called again with another flag
    // or setup.
    core->FreeContext(context);
    return bytes;
}

// Formats the current local time in the zone pinned by the test. The formats passed here are short
// enough for the 64-byte buffer.
std::string Today(const char* format) {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[64];
    strftime(text, sizeof text, format, &local);
    return text;
}

// Lines of a log without their time stamps.
bool LogHasInOrder(const std::string& log, const std::vector<std::string>& lines) {
    // Each line is searched from the end of the previous match. The lines must therefore appear in
    // this order without overlapping, while any text, such as a time stamp, may lie between them.
    // An empty list returns true.
    size_t at = 0;
    for (const std::string& line : lines) {
        at = log.find(line, at);
        if (at == std::string::npos)
            return false;
        at += line.size();
    }
    return true;
}

// Access and modification times are both set to when. The folder exports decide from the
// modification time whether a file has changed.
void SetMtime(const std::string& path, time_t when) {
    struct utimbuf times {
        when, when
    };
    utime(path.c_str(), &times);
}

}  // namespace

TEST(FtpExportsTest, GraphsRecordsAndTemplatesLandWithTheCoresBytes) {
    // Five entries: a dated PNG upload, a JPEG written to a local path, records as text and as
    // XML, and a filled template. Only the four remote entries count as uploads in the checks
    // below.
    PinnedTimeZone zone("Europe/Paris");
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    TempDir local;
    const std::string stylesheet = station.Shipped("Stylesheets/day-graph.xml");
    const std::string templateFile = station.File("summary.txt");
    std::ofstream(templateFile) << "Max $Max[outdoor_temperature] at "
                                   "$MaxTime[outdoor_temperature,%H:%M]\nMin "
                                   "$Min[outdoor_temperature] on $CurrentDate[%d/%m/%Y]\n";
    ExportEntry summary = DataEntry("data/summary.txt", kExportTemplate, kToday);
    summary.templateFile = templateFile;
    station.Options().exports = {
        GraphEntry("graphs/day-%Y%m%d.png", stylesheet, kExportPng),
        GraphEntry(local.File("graph.jpg"), stylesheet, kExportJpeg),
        DataEntry("data/records.txt", kExportRecordsText, kToday),
        DataEntry("data/records.xml", kExportRecordsXml, kToday, "5;"),
        summary,
    };
    CRecordingListener listener;
    CFTPExports exports(station.App(), listener);
    // Start(0) begins without a start delay. The wait is for four upload-ended events, one per
    // remote entry.
    ASSERT_TRUE(exports.Start(0)) << exports.GetError();
    ASSERT_TRUE(listener.WaitFor(kFtpExportsMessage, kExportsUploadEnded, 4))
        << station.Log("FTP-Exports.log");
    // The local JPEG raises no upload event, so its file is waited for on its own.
    ASSERT_TRUE(Eventually([&] { return fs::exists(local.File("graph.jpg")); }));
    EXPECT_TRUE(exports.IsRunning());
    exports.Stop();
    EXPECT_FALSE(exports.IsRunning());
    EXPECT_EQ(exports.GetError(), "");

    CNimbuloApp& app = station.App();
    // The core is asked for the graph with the same stylesheet and the 30-minute refresh rate of
    // the entries. The process code combines kGraphImageBytes with the format flag, and the result
    // is read with that flag.
    const auto graph = [&](uint32_t flag) {
        return CoreOutput(
            app, kContextGraphic,
            [&](int context) {
                app.GetCore()->Control(context, kGraphStylesheet, 0,
                                       const_cast<char*>(stylesheet.c_str()));
                int interval = 30;
                app.GetCore()->Control(context, kCmdRefreshRate, 0, &interval);
            },
            static_cast<int>(kGraphImageBytes | flag), kGraphImageBytes, flag);
    };
    // Here the probes are given space-separated, while the entries use semicolons. Equal output
    // therefore shows the exporter converts its list into the core's form.
    const auto records = [&](const char* probes, uint32_t flag) {
        return CoreOutput(
            app, kContextPlain,
            [&](int context) {
                app.GetCore()->Control(context, kCmdExportProbes, 0, const_cast<char*>(probes));
            },
            0, kCmdRecords, flag);
    };
    const std::string png = server.Read("graphs/day-" + Today("%Y%m%d") + ".png");
    // Checks the PNG signature first, then byte-for-byte equality with the core's own rendering
    // for the same day.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png, graph(kGraphPng));
    const std::string jpeg = ReadWholeFile(local.File("graph.jpg"));
    EXPECT_EQ(jpeg.substr(0, 2), "\xff\xd8");
    EXPECT_EQ(jpeg, graph(kGraphJpeg));
    // Both probes of "5;7;" are columns of the text.
    const std::string text = server.Read("data/records.txt");
    // Lines end in CRLF. The first line has the date column, then one column for each probe of the
    // entry.
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "[Date Time]\t[Outdoor Temperature]\t[Outdoor Humidity]");
    // More than 200 line ends means the file holds many records of today, not just the header.
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 200);
    EXPECT_EQ(text, records("5 7", kExportText));
    EXPECT_EQ(server.Read("data/records.xml"), records("5", kExportXml));
    const std::string filled = server.Read("data/summary.txt");
    // No '$' left means every field of the template was replaced. The date field is filled with
    // today's date in the pinned zone.
    EXPECT_EQ(filled.find('$'), std::string::npos) << filled;
    EXPECT_NE(filled.find(Today("on %d/%m/%Y")), std::string::npos) << filled;
    std::ifstream in(templateFile);
    const std::string templateText((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    // Passing the template text itself to a string context must give exactly the uploaded bytes.
    EXPECT_EQ(filled, CoreOutput(
                          app, kContextString,
                          [&](int context) {
                              app.GetCore()->Control(context, 1281, 0,
                                                     const_cast<char*>(templateText.c_str()));
                          },
                          0, 1281, 0));

    // The notifications: started, each transfer with its name and progress
    // up to 100, its end, and stopped.
    const std::vector<std::string> names = listener.Texts(kFtpExportsMessage, 4);
    // The names are only those of the four uploads, in entry order. The local JPEG gives no name.
    EXPECT_EQ(names, (std::vector<std::string>{"graphs/day-" + Today("%Y%m%d") + ".png",
                                               "data/records.txt", "data/records.xml",
                                               "data/summary.txt"}));
    // Every progress value stays within 0..100, and each upload reaches 100 exactly once, so four
    // uploads give four.
    int hundreds = 0;
    for (const ServiceEvent& e : listener.Events()) {
        if (e.code == kExportsProgress) {
            EXPECT_GE(e.value, 0);
            EXPECT_LE(e.value, 100);
            hundreds += e.value == 100;
        }
    }
    EXPECT_EQ(hundreds, 4);
    EXPECT_EQ(listener.Count(kFtpExportsMessage, kFtpEventStarted), 1);
    EXPECT_EQ(listener.Count(kFtpExportsMessage, kFtpEventStopped), 1);
    EXPECT_EQ(listener.Count(kFtpExportsMessage, kFtpEventError), 0);

    const std::string log = station.Log("FTP-Exports.log");
    // Each local write and each upload is announced with "Exporting to" and its name, between the
    // start and stop lines of the main thread.
    EXPECT_TRUE(LogHasInOrder(
        log, {"Process is starting...", "Starting main thread...", "Main thread started.",
              "Exporting to graphs/day-" + Today("%Y%m%d") + ".png",
              "Exporting to " + local.File("graph.jpg"), "Exporting to data/records.txt",
              "Main thread is stopping...", "Main thread stopped."}))
        << log;
    // The password must not appear in either log, and all four uploads share a single login.
    EXPECT_EQ(log.find(station.Password()), std::string::npos);
    EXPECT_EQ(station.Log("Nimbulo.log").find(station.Password()), std::string::npos);
    EXPECT_EQ(server.Count("login"), 1);
}

TEST(FtpExportsTest, RangesChooseTheExportedPeriod) {
    PinnedTimeZone zone("Europe/Paris");
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    const time_t now = time(nullptr);
    // The date of 86400 seconds ago is formatted the same way as the record dates, month and day
    // first, so the rows of yesterday.txt can be matched by prefix.
    const time_t dayBefore = now - 86400;
    struct tm yesterday {};
    localtime_r(&dayBefore, &yesterday);
    char yesterdayText[32];
    // The records are dated in the core's language ("%x"): month and day
    // come first in English.
    strftime(yesterdayText, sizeof yesterdayText, "%m/%d/", &yesterday);
    station.Options().exports = {
        DataEntry("today.txt", kExportRecordsText, kToday, "5;"),
        DataEntry("yesterday.txt", kExportRecordsText, kYesterday, "5;"),
        DataEntry("last-2h.txt", kExportRecordsText, 120, "5;"),
    };
    CRecordingListener listener;
    CFTPExports exports(station.App(), listener);
    // Three remote entries, so three upload-ended events end the pass.
    ASSERT_TRUE(exports.Start(0));
    ASSERT_TRUE(listener.WaitFor(kFtpExportsMessage, kExportsUploadEnded, 3));
    exports.Stop();

    // Keeps only the first tab-separated field, the date and time, of each line after the header.
    const auto rows = [&](const std::string& name) {
        std::vector<std::string> lines;
        std::istringstream in(server.Read(name));
        std::string line;
        std::getline(in, line);  // the header
        while (std::getline(in, line))
            lines.push_back(line.substr(0, line.find('\t')));
        return lines;
    };
    const std::vector<std::string> today = rows("today.txt");
    ASSERT_FALSE(today.empty());
    // rfind(prefix, 0) == 0 holds only when the row begins with today's month and day.
    EXPECT_EQ(today.front().rfind(Today("%m/%d/"), 0), 0u) << today.front();
    // Yesterday: a day of 5-minute records, each dated yesterday (but for a
    // record at the next midnight).
    const std::vector<std::string> before = rows("yesterday.txt");
    // A day of 5-minute records is 24 × 12 = 288. The bounds allow one row fewer or more at the
    // ends of the period.
    EXPECT_GE(before.size(), 287u);
    EXPECT_LE(before.size(), 289u);
    for (size_t i = 0; i + 1 < before.size(); ++i)
        EXPECT_EQ(before[i].rfind(yesterdayText, 0), 0u) << before[i];
    // The last two hours: 24 or 25 records of 5 minutes.
    const std::vector<std::string> recent = rows("last-2h.txt");
    // 120 minutes / 5 gives 24 records, or 25 when both ends of the window fall on a record.
    EXPECT_GE(recent.size(), 24u);
    EXPECT_LE(recent.size(), 25u);
}

TEST(FtpExportsTest, NamesIntervalsAndEntries) {
    PinnedTimeZone zone("Europe/Paris");
    const time_t at1405 = LocalTime(2024, 3, 12, 14, 5, 9);
    // Fields are filled from the local time given: 14:05:09 with "%H%M" gives "1405".
    EXPECT_EQ(ExpandRemoteName("graph-%H%M.jpg", at1405), "graph-1405.jpg");
    EXPECT_EQ(ExpandRemoteName("www/%Y/%m/day-%d.png", at1405), "www/2024/03/day-12.png");
    // 127 characters pass unchanged while 128 give an empty name. With "%Y" expanded, the
    // four-digit year plus 124 a's also makes 128 and is rejected.
    EXPECT_EQ(ExpandRemoteName(std::string(127, 'a'), at1405), std::string(127, 'a'));
    EXPECT_EQ(ExpandRemoteName(std::string(128, 'a'), at1405), "");
    EXPECT_EQ(ExpandRemoteName("%Y" + std::string(124, 'a'), at1405), "");

    const time_t at = LocalTime(2024, 3, 12, 12, 7, 31);
    struct Case {
        int interval;
        time_t expected;
    };
    // 12:07:31 with 5 gives 12:05:00, and with 10, 15, 20, 30 or 60 it gives 12:00:00. Intervals
    // of 7, 1 and 45 return the time unchanged, seconds included.
    for (const Case& c :
         {Case{5, LocalTime(2024, 3, 12, 12, 5)}, Case{10, LocalTime(2024, 3, 12, 12, 0)},
          Case{15, LocalTime(2024, 3, 12, 12, 0)}, Case{20, LocalTime(2024, 3, 12, 12, 0)},
          Case{30, LocalTime(2024, 3, 12, 12, 0)}, Case{60, LocalTime(2024, 3, 12, 12, 0)},
          Case{7, at}, Case{1, at}, Case{45, at}})
        EXPECT_EQ(RoundedLastRun(at, c.interval), c.expected) << c.interval;
    // The hour repeated at the autumn change: rounding stays in the same hour.
    const time_t secondTwoOClock = LocalTime(2024, 10, 27, 1, 30) + 2 * 3600;  // 02:30 CET
    // 01:30 CEST plus two hours is 02:30 CET, and 7 minutes on is 02:37 CET. Rounding by 10 must
    // give 02:30 CET, not the 02:30 CEST an hour earlier.
    EXPECT_EQ(RoundedLastRun(secondTwoOClock + 7 * 60, 10), secondTwoOClock);

    ExportEntry graph = GraphEntry("g.png", "/s.xml", kExportPng);
    graph.lastRun = 77;
    ExportEntry odd = graph;
    odd.type = 2;
    ExportEntry folder = FolderEntry("C:\\Meteo\\Photos", "www\\photos");
    folder.lastRun = 99;
    // Six entries go in and five come out: the entry of type 2 is not kept. Folder entries get
    // slashes, a trailing slash and lastRun reset to 0.
    const std::vector<ExportEntry> entries =
        BuildExportEntries({graph, odd, folder, FolderEntry("/srv/photos/", "/var/www/mirror"),
                            FolderEntry("/srv/photos", ""), FolderEntry("/srv/a", "D:\\Mirror")});
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].lastRun, 77u);  // graph and data entries as they are
    EXPECT_EQ(entries[1].localDirectory, "C:/Meteo/Photos/");
    EXPECT_EQ(entries[1].remoteDirectory, "www/photos/");
    EXPECT_EQ(entries[1].lastRun, 0u);
    EXPECT_EQ(entries[2].localDirectory, "/srv/photos/");
    EXPECT_EQ(entries[2].remoteDirectory, "/var/www/mirror/");
    EXPECT_EQ(entries[3].remoteDirectory, "");  // the login folder
    // A remote path starting with a drive letter keeps the letter; only its separators change.
    EXPECT_EQ(entries[4].remoteDirectory, "D:/Mirror/");
    // Absolute Unix paths and drive-letter paths count as local targets. Relative names are
    // uploaded.
    EXPECT_TRUE(IsLocalTarget("/var/www/graph.png"));
    EXPECT_TRUE(IsLocalTarget("C:\\Web\\graph.png"));
    EXPECT_FALSE(IsLocalTarget("www/graph.png"));
    EXPECT_FALSE(IsLocalTarget("graph.png"));
}

TEST(FtpExportsTest, SyncLogNamesAndStamps) {
    PinnedTimeZone zone("Europe/Paris");
    // h = (h ^ c) << 1 over signed bytes, then its absolute value.
    EXPECT_EQ(SyncHash(""), 0);
    // 'a' is 97, and (0 ^ 97) << 1 = 194.
    EXPECT_EQ(SyncHash("a"), 194);
    EXPECT_EQ(SyncHash("ab"), 320);    // (194 ^ 98) << 1
    EXPECT_EQ(SyncHash("\xe9"), 46);   // (0 ^ -23) << 1 = -46
    EXPECT_EQ(SyncHash("\x80"), 256);  // -128 << 1 = -256
    // The log name is the hash of the local and remote folders joined with nothing between them,
    // followed by ".log".
    EXPECT_EQ(SyncLogName("/a/", "b/"), std::to_string(SyncHash("/a/b/")) + ".log");
    // The stamp reads the UTC fields as local time: Paris is one hour ahead
    // in winter and two in summer.
    EXPECT_EQ(SyncStamp(1700000000), 1700000000 - 3600);
    EXPECT_EQ(SyncStamp(1690000000), 1690000000 - 7200);
}

TEST(FtpExportsTest, FolderExportsSendNewAndChangedFilesOnly) {
    PinnedTimeZone zone("Europe/Paris");
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    TempDir source;
    TempDir mirror;
    // Dot files, a dot directory and Database.bin are created only to check that the folder
    // exports leave them out.
    fs::create_directories(source.File("sub/.hidden"));
    std::ofstream(source.File("a.txt")) << "alpha";
    std::ofstream(source.File("sub/b.jpg")) << "bravo";
    std::ofstream(source.File(".profile")) << "hidden";
    std::ofstream(source.File("Database.bin")) << "statistics";
    std::ofstream(source.File("sub/.hidden/c.txt")) << "charlie";
    // Fixed modification times make the stamps in the logs predictable: each stamp is SyncStamp of
    // the time set here.
    SetMtime(source.File("a.txt"), 1700000000);
    SetMtime(source.File("sub/b.jpg"), 1690000000);
    // The log keys use the local folder with a trailing slash, the form in which
    // BuildExportEntries stores it.
    const std::string localDirectory = source.Path() + "/";
    const std::string mirrorFolder = mirror.Path() + "/site";

    // The same source goes to an FTP folder given with backslashes and to a local folder. Each
    // pair of folders keeps its own sync log.
    station.Options().exports = {FolderEntry(source.Path(), "www\\photos"),
                                 FolderEntry(source.Path(), mirrorFolder)};
    // The FTP log is keyed on "www/photos/", the remote folder after conversion. The local log is
    // keyed on the mirror path with a slash added.
    const std::string ftpLog =
        station.File("Sync/" + std::to_string(SyncHash(localDirectory + "www/photos/")) + ".log");
    const std::string localLog = station.File(
        "Sync/" + std::to_string(SyncHash(localDirectory + mirrorFolder + "/")) + ".log");
    // A log is replaced whole (a new file) each time it is written.
    const auto inode = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    // Runs one pass with a new service and listener. It returns the names of the transfers begun,
    // FTP and local alike.
    const auto run = [&] {
        CRecordingListener listener;
        CFTPExports exports(station.App(), listener);
        const ino_t ftpBefore = inode(ftpLog);
        const ino_t localBefore = inode(localLog);
        EXPECT_TRUE(exports.Start(0));
        // The pass is done when both folder exports wrote their logs.
        EXPECT_TRUE(Eventually(
            [&] { return inode(ftpLog) != ftpBefore && inode(localLog) != localBefore; }));
        exports.Stop();
        EXPECT_EQ(exports.GetError(), "");
        return listener.Texts(kFtpExportsMessage, kFtpEventTransferBegins);
    };

    // Names come without their folder. Each folder export sends a.txt then b.jpg, FTP first and
    // then the local mirror.
    EXPECT_EQ(run(), (std::vector<std::string>{"a.txt", "b.jpg", "a.txt", "b.jpg"}));
    EXPECT_EQ(server.Read("www/photos/a.txt"), "alpha");
    EXPECT_EQ(server.Read("www/photos/sub/b.jpg"), "bravo");
    EXPECT_EQ(ReadWholeFile(mirrorFolder + "/a.txt"), "alpha");
    EXPECT_EQ(ReadWholeFile(mirrorFolder + "/sub/b.jpg"), "bravo");
    for (const char* never :
         {"www/photos/.profile", "www/photos/Database.bin", "www/photos/sub/.hidden/c.txt"})
        EXPECT_FALSE(server.Has(never)) << never;
    EXPECT_FALSE(fs::exists(mirrorFolder + "/Database.bin"));
    // One line per file: the full local path, a tab, SyncStamp of its modification time, then
    // CRLF.
    const std::string expected = localDirectory + "a.txt\t" + std::to_string(1700000000 - 3600) +
                                 "\r\n" + localDirectory + "sub/b.jpg\t" +
                                 std::to_string(1690000000 - 7200) + "\r\n";
    EXPECT_EQ(ReadWholeFile(ftpLog), expected);
    EXPECT_EQ(ReadWholeFile(localLog), expected);

    // Nothing changed: nothing is sent, but the log is written again (here
    // from a copy in another order with a line of its own, kept).
    const std::string extra = "/zz/z.txt\t5\r\n";
    // The log is rewritten with a line for a file outside the folder placed first. After the pass,
    // that line follows the folder's own lines instead of being dropped.
    std::ofstream(ftpLog, std::ios::binary) << extra << expected;
    // An unchanged STOR count shows that nothing was uploaded, not even to a new name.
    const int stores = server.Count("command STOR");
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(server.Count("command STOR"), stores);
    EXPECT_EQ(ReadWholeFile(ftpLog), expected + extra);

    // A touched file goes again, a new one goes, a deleted one stays on the
    // server and in the log.
    SetMtime(source.File("a.txt"), 1700000500);
    std::ofstream(source.File("new.txt")) << "new";
    fs::remove(source.File("sub/b.jpg"));
    EXPECT_EQ(run(), (std::vector<std::string>{"a.txt", "new.txt", "a.txt", "new.txt"}));
    EXPECT_EQ(server.Read("www/photos/new.txt"), "new");
    EXPECT_TRUE(server.Has("www/photos/sub/b.jpg"));
    const std::string log = ReadWholeFile(localLog);
    EXPECT_NE(log.find(localDirectory + "a.txt\t" + std::to_string(1700000500 - 3600) + "\r\n"),
              std::string::npos)
        << log;
    // The line for the deleted b.jpg stays, next to the new lines for a.txt and new.txt.
    EXPECT_NE(log.find(localDirectory + "sub/b.jpg\t"), std::string::npos);
    EXPECT_NE(log.find(localDirectory + "new.txt\t"), std::string::npos);
}

TEST(FtpExportsTest, DynamicConnectionKeepsOrClosesTheConnection) {
    struct Case {
        const char* what;
        int dynamic;
        int interval;
        int active;
        const char* expected;  // the server event after the pass
    };
    for (const Case& c :
         {Case{"next export within 5 min", 1, 1, 0, "command NOOP"},
          Case{"next export in 7 min", 1, 7, 1, "quit"}, Case{"not dynamic", 0, 7, 0, nullptr}}) {
        SCOPED_TRACE(c.what);
        FtpTestServer server;
        ServiceStation station(&server);
        ASSERT_TRUE(station.Started()) << station.StartErrors();
        station.Options().dynamicConnection = c.dynamic;
        station.Options().activeMode = c.active;
        ExportEntry entry = DataEntry("records.txt", kExportRecordsText, 60, "5;");
        entry.updateInterval = c.interval;
        station.Options().exports = {entry};
        CRecordingListener listener;
        CFTPExports exports(station.App(), listener);
        ASSERT_TRUE(exports.Start(0));
        ASSERT_TRUE(listener.WaitFor(kFtpExportsMessage, kExportsUploadEnded));
        if (c.expected != nullptr) {
            EXPECT_TRUE(server.WaitFor(c.expected));
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            EXPECT_EQ(server.Count("command NOOP"), 0);
            EXPECT_EQ(server.Count("quit"), 0);
        }
        // Each pass opens exactly one data connection: EPRT in active mode, EPSV in passive mode.
        EXPECT_EQ(server.Count(c.active ? "command EPRT" : "command EPSV"), 1);
        exports.Stop();
        // Stop always ends with a disconnect, and each case logged in only once.
        EXPECT_TRUE(server.WaitFor("disconnect"));
        EXPECT_EQ(server.Count("login"), 1);
    }
}

TEST(FtpExportsTest, FailuresEndTheServiceWithTheirTexts) {
    PinnedTimeZone zone("Europe/Paris");
    FtpTestServer server;
    FtpTestServer::Options refusing;
    // 553 is a permanent (5xx) FTP reply, so the service ends with an error instead of trying
    // again.
    refusing.refuseStor = 553;
    FtpTestServer refusingServer(refusing);
    struct Case {
        const char* what;
        const FtpTestServer* server;
        std::string password;
        std::string templateFile;
        std::string error;  // its beginning
    };
    // Each expected text is only the beginning of the error. The wrong-password text holds a line
    // break.
    const std::vector<Case> cases = {
        {"file refused for good", &refusingServer, "", "",
         "Main thread stopped due to an error. Unable to send buffer. "},
        {"wrong password", &server, "Wrong-Pw-5521", "",
         "Main thread stopped due to an error. Unable to connect.\nIncorrect password."},
        {"missing template", &server, "", "/nowhere/summary.txt",
         "Main thread stopped due to an error. Unable to open template /nowhere/summary.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceStation station(c.server, c.password);
        ASSERT_TRUE(station.Started()) << station.StartErrors();
        // The template format is used only in the case that names a template file.
        ExportEntry entry = DataEntry(
            "out.txt", c.templateFile.empty() ? kExportRecordsText : kExportTemplate, kToday);
        entry.templateFile = c.templateFile;
        station.Options().exports = {entry};
        CRecordingListener listener;
        CFTPExports exports(station.App(), listener);
        ASSERT_TRUE(exports.Start(0));
        ASSERT_TRUE(listener.WaitFor(kFtpExportsMessage, kFtpEventError));
        // After the error event the service stops by itself; the Stop call below comes after that.
        EXPECT_TRUE(Eventually([&] { return !exports.IsRunning(); }));
        EXPECT_EQ(exports.GetError().rfind(c.error, 0), 0u) << exports.GetError();
        // Logged whole on one line: a line break of the text becomes a blank.
        std::string logged = exports.GetError();
        std::replace(logged.begin(), logged.end(), '\n', ' ');
        const std::string log = station.Log("FTP-Exports.log");
        EXPECT_NE(log.find(logged + "\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find(station.Password()), std::string::npos);
        exports.Stop();
    }
    // None of the three failures left out.txt on the server.
    EXPECT_FALSE(server.Has("out.txt"));
}

TEST(FtpExportsTest, AnOutageOfTheServerIsWaitedOut) {
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    TempDir local;
    station.Options().exports = {DataEntry("out.txt", kExportRecordsText, kToday),
                                 DataEntry(local.File("out.txt"), kExportRecordsText, kToday)};
    // The server is down before the service starts, so the first connection already fails.
    server.Kill();
    CRecordingListener listener;
    CFTPExports exports(station.App(), listener);
    // Short retry delays let the second of waiting below cover several connection tries.
    exports.SetRetryDelays(std::chrono::milliseconds(100), std::chrono::milliseconds(400));
    ASSERT_TRUE(exports.Start(0));
    ASSERT_TRUE(Eventually([&] { return exports.IsWaitingForServer(); }));
    // The local entry is written meanwhile.
    ASSERT_TRUE(Eventually([&] { return fs::exists(local.File("out.txt")); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // a few tries
    // An unreachable server neither stops the service nor raises an error event. Only GetError
    // tells why nothing is sent.
    EXPECT_TRUE(exports.IsRunning());
    EXPECT_NE(exports.GetError(), "");  // says why nothing is sent
    server.Start();
    ASSERT_TRUE(server.WaitForFile("out.txt"));
    // The waiting state clears once the upload succeeds, and the error text is cleared with it.
    ASSERT_TRUE(Eventually([&] { return !exports.IsWaitingForServer(); }));
    exports.Stop();
    EXPECT_EQ(exports.GetError(), "");
    EXPECT_EQ(server.Read("out.txt"), ReadWholeFile(local.File("out.txt")));
    EXPECT_EQ(listener.Count(kFtpExportsMessage, kFtpEventError), 0);
    const std::string log = station.Log("FTP-Exports.log");
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    // Despite several tries, each of these messages is logged once: the failure and the outage
    // when they begin, and the recovery when it comes.
    EXPECT_EQ(count("Unable to connect, error 7. Check connection parameters."), 1u) << log;
    EXPECT_EQ(count("The server cannot be reached"), 1u) << log;
    EXPECT_EQ(count("The server answers again"), 1u) << log;
    // Each file that arrived is logged once, with its size.
    EXPECT_EQ(
        count("File sent: out.txt (" + std::to_string(server.Read("out.txt").size()) + " bytes)."),
        1u)
        << log;
    EXPECT_EQ(count("File written: " + local.File("out.txt")), 1u) << log;
}

TEST(FtpExportsTest, TheStartDelayIsWaitedAndAStopEndsIt) {
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    station.Options().exports = {DataEntry("records.txt", kExportRecordsText, 60, "5;")};
    CRecordingListener listener;
    CFTPExports exports(station.App(), listener);
    // With a 60-second delay the started event comes at once, but nothing is exported until the
    // delay ends.
    ASSERT_TRUE(exports.Start(60));
    ASSERT_TRUE(listener.WaitFor(kFtpExportsMessage, kFtpEventStarted));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    exports.Stop();
    // A Stop during the delay ends it: no connection was made, and exactly one stopped event was
    // sent.
    EXPECT_EQ(server.Count("connect"), 0);
    EXPECT_EQ(listener.Count(kFtpExportsMessage, kFtpEventStopped), 1);
    // Started again without a delay, it exports at once.
    ASSERT_TRUE(exports.Start(0));
    ASSERT_TRUE(listener.WaitFor(kFtpExportsMessage, kExportsUploadEnded));
    exports.Stop();
    EXPECT_TRUE(server.Has("records.txt"));
}

TEST(FtpExportsTest, LocalTargetsAreRetriedUntilTheyCanBeWritten) {
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    TempDir dir;
    // The folder "later" does not exist yet, so every write fails until the test creates it.
    const std::string target = dir.File("later/records.txt");
    station.Options().exports = {DataEntry(target, kExportRecordsText, 60, "5;")};
    CRecordingListener listener;
    CFTPExports exports(station.App(), listener);
    ASSERT_TRUE(exports.Start(0));
    ASSERT_TRUE(Eventually([&] {
        return station.Log("FTP-Exports.log").find("Unable to write buffer. Unable to create") !=
               std::string::npos;
    }));
    fs::create_directories(dir.File("later"));
    // Once the folder exists, a later try writes the file, with no error event and no stop.
    ASSERT_TRUE(Eventually([&] { return fs::exists(target); }));
    exports.Stop();
    EXPECT_EQ(exports.GetError(), "");
    EXPECT_EQ(listener.Count(kFtpExportsMessage, kFtpEventError), 0);
    EXPECT_EQ(server.Count("connect"), 0);  // a local target never connects
    const std::string log = station.Log("FTP-Exports.log");
    // Logged once while it lasted, not every second.
    size_t failures = 0;
    for (size_t at = log.find("Unable to write buffer."); at != std::string::npos;
         at = log.find("Unable to write buffer.", at + 1))
        ++failures;
    // The failure stays logged once, however many tries fail while the folder is missing.
    EXPECT_EQ(failures, 1u) << log;
    EXPECT_NE(log.find("File written: " + target), std::string::npos);
}

TEST(FtpExportsTest, TheStartupKeysMakeTheServices) {
    FtpTestServer server;
    ServiceStation station(&server);
    ASSERT_TRUE(station.Started()) << station.StartErrors();
    // With both startup keys set, the list begins with the exports service and then the real-time
    // one. Neither is started by being made.
    station.Options().exportsAtStartup = 1;
    station.Options().realTimeAtStartup = 1;
    CRecordingListener listener;
    const auto services = MakeStartupServices(station.App(), listener);
    ASSERT_GE(services.size(), 2u);
    EXPECT_EQ(services[0]->GetMessageNumber(), kFtpExportsMessage);
    EXPECT_STREQ(services[0]->GetName(), "FTP exports");
    EXPECT_EQ(services[1]->GetMessageNumber(), kRealTimeMessage);
    EXPECT_FALSE(services[0]->IsRunning());
    // With both keys cleared, neither of these services is made, though others may still be in the
    // list.
    station.Options().exportsAtStartup = 0;
    station.Options().realTimeAtStartup = 0;
    for (const auto& service : MakeStartupServices(station.App(), listener)) {
        EXPECT_NE(service->GetMessageNumber(), kFtpExportsMessage);
        EXPECT_NE(service->GetMessageNumber(), kRealTimeMessage);
    }
}
