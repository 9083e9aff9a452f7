// nimbulo-console-bench: how long a full download of the console's archive
// memory takes over a simulated serial line, against the time its bytes need
// on the wire; and how much processor time the reader's worker uses while it
// waits between polls.
//
//   nimbulo-console-bench [--baud 19200] [--tcp] [--idle SECONDS]
//
// The download runs against a simulator in this process (its line paced at
// the baud rate). The idle measurement runs the worker against a simulator
// in its own process (nimbulo-console-sim beside this program), so that the
// processor time counted here is the worker's alone.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "ArchiveFolder.h"
#include "ConsoleSession.h"
#include "ConsoleSimulator.h"
#include "ConsoleWorker.h"

namespace {

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "console-bench-XXXXXX").string();
    return mkdtemp(pattern.data());
}

}  // namespace

int main(int argc, char** argv) {
    int baud = 19200;
    bool tcp = false;
    int idleSeconds = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--baud" && i + 1 < argc)
            baud = std::atoi(argv[++i]);
        else if (arg == "--tcp")
            tcp = true;
        else if (arg == "--idle" && i + 1 < argc)
            idleSeconds = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: nimbulo-console-bench [--baud BPS] [--tcp] [--idle S]\n");
            return 2;
        }
    }

    // 1. A full memory: 2563 records wrap the ring into 513 pages.
    consolesim::SimulatorOptions options;
    options.records = 2563;
    options.baud = baud;
    consolesim::CConsoleSimulator simulator(options);
    console::SessionSettings settings;
    if (tcp) {
        settings.address.kind = console::ConsoleAddress::kTcp;
        settings.address.host = "127.0.0.1";
        settings.address.port = simulator.ServeTcp(0);
    } else {
        settings.address.kind = console::ConsoleAddress::kSerial;
        settings.address.device = simulator.ServePty();
    }
    settings.address.baud = baud;
    const std::string folderPath = TempFolder();
    console::CArchiveFolder folder(folderPath);
    console::CConsoleSession session(settings, &folder);
    session.Connect();
    const double cpuBefore = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    const console::DownloadReport report = session.Download(nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    session.Disconnect();
    simulator.Stop();
    // On the wire: the header (ACK + 6 bytes) and the pages, 10 bits a byte.
    const double wire = (7.0 + report.dump.pagesReceived * 267.0) * 10.0 / baud;
    std::printf(
        "full download over %s at %d baud: %d pages, %d records in %.2f s; "
        "wire time %.2f s; %+.1f %% over the wire; driver thread CPU %.3f s\n",
        tcp ? "TCP" : "a pseudo-terminal", baud, report.dump.pagesReceived, report.accepted,
        seconds, wire, 100.0 * (seconds - wire) / wire, cpu);
    std::filesystem::remove_all(folderPath);

    // 2. The worker idle between polls, against a simulator process.
    if (idleSeconds <= 0)
        return 0;
    const std::string tool =
        (std::filesystem::path(argv[0]).parent_path() / "nimbulo-console-sim").string();
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        execl(tool.c_str(), tool.c_str(), "--tcp", "0", "--records", "200",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string line;
    for (char c; read(pipeFds[0], &c, 1) == 1 && c != '\n';)
        line += c;
    close(pipeFds[0]);
    int port = 0;
    if (std::sscanf(line.c_str(), "tcp 127.0.0.1 %d", &port) != 1) {
        std::fprintf(stderr, "the simulator %s did not start\n", tool.c_str());
        return 1;
    }
    console::WorkerSettings worker;
    worker.session.address.kind = console::ConsoleAddress::kTcp;
    worker.session.address.host = "127.0.0.1";
    worker.session.address.port = port;
    worker.session.address.text = "tcp:127.0.0.1:" + std::to_string(port);
    worker.folder = TempFolder();
    console::CConsoleWorker running(worker, nullptr);
    running.Start();
    running.WaitForDownloads(1, std::chrono::seconds(60));
    const double idleBefore = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double idleCpu = ProcessCpuSeconds() - idleBefore;
    const console::WorkerStatus status = running.Status();
    running.Stop();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(worker.folder);
    std::printf(
        "worker idle for %d s (a LOOP poll every %lld s): %.3f s of CPU in all, "
        "%.2f ms per poll; %d download(s)%s\n",
        idleSeconds, static_cast<long long>(worker.poll.count() / 1000), idleCpu,
        1000.0 * idleCpu / (idleSeconds * 1000.0 / static_cast<double>(worker.poll.count())),
        status.downloads, status.error.empty() ? "" : (", error: " + status.error).c_str());
    return 0;
}
