// Benchmark of the FTP publishing: the program object on a station home, a
// pass of the scheduled exports over 20 entries (graphs, records, templates)
// to an FTP server, the same entries' core work and transfers timed apart,
// and real-time rounds (fill + upload).
// Usage: nimbulo-bench-ftp HOME PORT USER PASSWORD   (see scripts/bench-ftp)
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "NimbuloApp.h"
#include "publish/FtpClient.h"
#include "publish/FtpExports.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

class CQuietMessages : public CUserMessages {
  public:
    void Show(Severity, const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
};

// Counts the ends of uploads.
class CCounter : public CServiceListener {
  public:
    void OnServiceEvent(const ServiceEvent& event) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (event.code == kExportsUploadEnded)
            ++m_ended;
        if (event.code == kFtpEventError)
            m_error = true;
        m_changed.notify_all();
    }
    bool WaitFor(int ended) {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [&] { return m_ended >= ended || m_error; });
        return !m_error;
    }
    void Reset() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ended = 0;
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_ended = 0;
    bool m_error = false;
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Entry {
    const char* kind;
    ExportEntry entry;
};

std::vector<Entry> Entries(const CNimbuloApp& app) {
    const std::string sheets = app.GetPaths().FindFolder("Stylesheets");
    const std::string templates = app.GetPaths().FindFolder("Templates");
    constexpr int kLast24Hours = 0x10000000, kToday = 0x30000000, kYesterday = 0x40000000,
                  kWeek = 0x50000000, kMonth = 0x70000000, kYear = 0x90000000;
    std::vector<Entry> entries;
    const auto graph = [&](const char* sheet, int format, int range) {
        ExportEntry e;
        e.type = kExportGraph;
        e.format = format;
        e.range = range;
        e.stylesheet = sheets + sheet;
        e.remoteFile = "graphs/" + std::to_string(entries.size()) + "-" + sheet +
                       (format == kExportPng ? ".png" : ".jpg");
        entries.push_back({"graph", e});
    };
    const auto records = [&](int format, int range, const char* probes) {
        ExportEntry e;
        e.type = kExportData;
        e.format = format;
        e.range = range;
        e.probesToExport = probes;
        e.remoteFile = "data/" + std::to_string(entries.size()) +
                       (format == kExportRecordsXml ? ".xml" : ".txt");
        entries.push_back({"records", e});
    };
    const auto filled = [&](const char* name, int range) {
        ExportEntry e;
        e.type = kExportData;
        e.format = kExportTemplate;
        e.range = range;
        e.templateFile = templates + name;
        e.remoteFile = "pages/" + std::to_string(entries.size()) + "-" + name;
        entries.push_back({"template", e});
    };
    graph("day-graph.xml", kExportPng, kLast24Hours);
    graph("week-graph.xml", kExportPng, kWeek);
    graph("month-graph.xml", kExportJpeg, kMonth);
    graph("year-graph.xml", kExportJpeg, kYear);
    graph("gauges.xml", kExportPng, kToday);
    graph("wind-rose.xml", kExportPng, kToday);
    graph("tab-full-graph.xml", kExportJpeg, kLast24Hours);
    records(kExportRecordsText, kLast24Hours, "5;7;8;");
    records(kExportRecordsXml, kLast24Hours, "5;7;8;");
    records(kExportRecordsText, kToday, "5;");
    records(kExportRecordsText, kWeek, "5;7;");
    records(kExportRecordsXml, kYesterday, "5;7;1;");
    records(kExportRecordsText, 120, "5;7;8;9;10;");
    records(kExportRecordsText, kMonth, "5;");
    filled("realtime-default.txt", kToday);
    filled("realtime-default.txt", kLast24Hours);
    filled("realtime-default.txt", kWeek);
    filled("example.html", kToday);
    filled("example.html", kYesterday);
    filled("example.html", kMonth);
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s HOME PORT USER PASSWORD\n", argv[0]);
        return 2;
    }
    CQuietMessages messages;
    CNimbuloApp app(messages);
    CommandLine line;
    line.home = argv[1];
    line.traceLevel = 1;
    if (!app.InitInstance(line, CNimbuloApp::StartMode()))
        return 1;
    CNBOptions& options = app.GetOptions();
    options.ftpServer = "127.0.0.1";
    options.ftpPort = std::stoi(argv[2]);
    options.ftpLogin = argv[3];
    options.ftpPassword = argv[4];
    const std::vector<Entry> entries = Entries(app);
    options.exports.clear();
    for (const Entry& e : entries)
        options.exports.push_back(e.entry);
    const int count = static_cast<int>(entries.size());

    // The core's work and the transfer of each entry, apart: best of three.
    std::vector<double> core(entries.size(), 1e9), transfer(entries.size(), 1e9);
    std::vector<size_t> bytes(entries.size());
    CFTP ftp;
    if (!ftp.Connect(options.ftpServer, options.ftpPort, options.ftpLogin, options.ftpPassword,
                     true)) {
        std::fprintf(stderr, "%s\n", ftp.GetError().c_str());
        return 1;
    }
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const ExportEntry& e = entries[i].entry;
            const std::string text =
                e.format == kExportTemplate ? ReadWhole(e.templateFile) : std::string();
            const auto start = Clock::now();
            const std::vector<char> body = ExportBody(app, e, text);
            const auto made = Clock::now();
            if (!ftp.UploadBuffer(body.data(), body.size(), "apart/" + e.remoteFile)) {
                std::fprintf(stderr, "%s\n", ftp.GetError().c_str());
                return 1;
            }
            const auto sent = Clock::now();
            core[i] = std::min(core[i], Seconds(made - start));
            transfer[i] = std::min(transfer[i], Seconds(sent - made));
            bytes[i] = body.size();
        }
    }

    // Passes of the service itself over the 20 entries: best of three.
    CCounter counter;
    CFTPExports exports(app, counter);
    double pass = 1e9;
    for (int round = 0; round < 3; ++round) {
        counter.Reset();
        const auto start = Clock::now();
        if (!exports.Start(0)) {
            std::fprintf(stderr, "%s\n", exports.GetError().c_str());
            return 1;
        }
        if (!counter.WaitFor(count)) {
            std::fprintf(stderr, "%s\n", exports.GetError().c_str());
            return 1;
        }
        pass = std::min(pass, Seconds(Clock::now() - start));
        exports.Stop();
    }

    std::printf("| kind | entries | bytes (mean) | core, ms (mean) | transfer, ms (mean) |\n");
    std::printf("|---|---|---|---|---|\n");
    double coreAll = 0, transferAll = 0;
    for (const char* kind : {"graph", "records", "template"}) {
        int n = 0;
        double c = 0, t = 0, b = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (std::string(entries[i].kind) != kind)
                continue;
            ++n;
            c += core[i];
            t += transfer[i];
            b += static_cast<double>(bytes[i]);
        }
        coreAll += c;
        transferAll += t;
        std::printf("| %s | %d | %.0f | %.1f | %.2f |\n", kind, n, b / n, c * 1000 / n,
                    t * 1000 / n);
    }
    std::printf(
        "\nservice pass over %d entries (best of 3): %.3f s, %.1f ms per entry; "
        "core %.0f %%, transfer %.0f %% of the entries' time apart\n",
        count, pass, pass * 1000 / count, 100 * coreAll / (coreAll + transferAll),
        100 * transferAll / (coreAll + transferAll));

    // Real-time rounds: the shipped template filled and uploaded.
    const std::string realTimeTemplate = ReadWhole(options.realTime.templateFile);
    CCoreInterface* coreApi = app.GetCore();
    const int context = coreApi->CloneContext(app.GetContextId(kContextString), kContextString);
    std::string text = realTimeTemplate;
    coreApi->Control(context, 1281, 0, text.data());
    std::vector<double> fills, uploads, rounds;
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        coreApi->Process(context, 0, 0);
        int32_t length = 0;
        coreApi->GetResult(context, 1281, 0x1000000, &length);
        std::string filled(static_cast<size_t>(length), '\0');
        coreApi->GetResult(context, 1281, 0, filled.data());
        const auto made = Clock::now();
        if (!ftp.UploadBuffer(filled.data(), filled.size(), "data.txt")) {
            std::fprintf(stderr, "%s\n", ftp.GetError().c_str());
            return 1;
        }
        const auto sent = Clock::now();
        fills.push_back(Seconds(made - start) * 1000);
        uploads.push_back(Seconds(sent - made) * 1000);
        rounds.push_back(Seconds(sent - start) * 1000);
    }
    coreApi->FreeContext(context);
    const auto quantile = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v[static_cast<size_t>(q * (v.size() - 1))];
    };
    std::printf(
        "\nreal-time rounds (200, %s): fill median %.2f ms, upload median %.2f ms, "
        "round median %.2f ms, 95th percentile %.2f ms, max %.2f ms\n",
        "realtime-default.txt", quantile(fills, 0.5), quantile(uploads, 0.5), quantile(rounds, 0.5),
        quantile(rounds, 0.95), quantile(rounds, 1.0));
    ftp.Disconnect();
    app.ExitInstance();
    return 0;
}
