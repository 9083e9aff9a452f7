// nimbulo-push-bench: whether the receiver takes 100 readings a second
// without loss, and what it costs while idle (PERFORMANCE.md).
//
//   nimbulo-push-bench [--rate 100] [--seconds 30] [--idle 10]
//
// Starts a receiver and its listener on 127.0.0.1 (readings keep the
// console's time, 1-minute intervals), runs nimbulo-push-sim beside this
// program at the rate for the time, then stops the receiver and counts the
// readings taken and the records written. Then measures the processor time
// of an idle receiver over --idle seconds.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Listener.h"
#include "Receiver.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    double rate = 100;
    int seconds = 30, idle = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--rate")
            rate = std::atof(argv[i + 1]);
        else if (a == "--seconds")
            seconds = std::atoi(argv[i + 1]);
        else if (a == "--idle")
            idle = std::atoi(argv[i + 1]);
    }
    const std::string folder = (std::filesystem::temp_directory_path() /
                                ("nimbulo-push-bench-" + std::to_string(getpid())))
                                   .string();
    push::ReceiverSettings settings;
    settings.folder = folder;
    settings.consoleTime = true;
    settings.aggregation.intervalMinutes = 1;
    settings.requestsPerSecond = rate * 4;
    auto receiver = std::make_unique<push::CReceiver>(settings, nullptr);
    receiver->Start();
    push::CListener listener("127.0.0.1", 0, {"/data/report"}, receiver.get());
    std::string error;
    if (!listener.Start(&error)) {
        std::fprintf(stderr, "nimbulo-push-bench: %s\n", error.c_str());
        return 1;
    }
    const int count = static_cast<int>(rate * seconds);
    const std::string sim =
        (std::filesystem::path(argv[0]).parent_path() / "nimbulo-push-sim").string();
    // Readings 1 s apart on the console's clock: 60 to a record.
    const std::string command = sim + " --url http://127.0.0.1:" + std::to_string(listener.Port()) +
                                "/data/report --fast --interval 1 --start 2024-06-06T04:00" +
                                " --rate " + std::to_string(rate) + " --count " +
                                std::to_string(count);
    const int simResult = std::system(command.c_str());
    const double before = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(idle));
    const double idleCpu = CpuSeconds() - before;
    listener.Stop();
    receiver->Stop();
    const push::ReceiverStatus status = receiver->Status();
    std::printf("readings sent %d, taken %lld, refused %lld, records written %lld (expected %d)\n",
                count, static_cast<long long>(status.readings),
                static_cast<long long>(status.refused),
                static_cast<long long>(status.recordsWritten), (count + 59) / 60);
    std::printf("idle: %.3f s of processor time in %d s (%.2f %%)\n", idleCpu, idle,
                idleCpu * 100.0 / idle);
    std::filesystem::remove_all(folder);
    return simResult == 0 && status.readings == count ? 0 : 1;
}
