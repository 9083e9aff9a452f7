// nimbulo-console-sim: a simulated station console on a pseudo-terminal or a
// TCP port of 127.0.0.1, for tests and the demo. Prints where it listens
// ("pty /dev/pts/3" or "tcp 127.0.0.1 22222") and serves until SIGINT or
// SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ConsoleSimulator.h"

namespace {

const char* kUsage =
    "Usage: nimbulo-console-sim [--pty | --tcp PORT] [options]\n"
    "Speaks the console's side of the station protocol, backed by the synthetic\n"
    "station's weather.\n"
    "  --pty                 serve on a new pseudo-terminal (the default)\n"
    "  --tcp PORT            serve on 127.0.0.1:PORT (0: any free port)\n"
    "  --records N           records in the archive memory at start (2560; more wrap)\n"
    "  --interval MINUTES    archive interval: 1, 5, 10 or 30 (5)\n"
    "  --seed N              weather seed (1)\n"
    "  --collector MM        rain click: 0.254, 0.2 or 0.1 mm (0.254)\n"
    "  --baud BPS            simulate the line rate (19200 for a real line; 0: off)\n"
    "  --clock-offset S      console clock ahead of the computer by S seconds\n"
    "  --clock-rate X        console clock speed (1: real time)\n"
    "  --standard-time       console clock on standard time all year (default:\n"
    "                        automatic daylight saving in the computer's zone)\n"
    "  --vue                 a Vantage Vue (station type 17, no extra sensors)\n"
    "  --resend-byte B       the byte that has a download page sent again: 21, 15\n"
    "                        or both (both)\n"
    "  --setper STYLE        SETPER's answer: ack-clear (ACK, memory erased) or\n"
    "                        ok-keep (OK, records kept) (ack-clear)\n"
    "  --loop-period-ms MS   between LOOP packets (2000; LPS: MS + 500)\n"
    "  --fault NAME[=N]      ignore-first-wake, stray-line-ends, bad-crc-page=N,\n"
    "                        garbage-before-page=N, drop-after-page=N, lost-page=N,\n"
    "                        power-loss=N (intervals), damaged-record=N (places\n"
    "                        before the newest)\n";

long Number(const char* option, const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0')
        throw std::invalid_argument(std::string(option) + " takes a number, not \"" + text + "\"");
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    consolesim::SimulatorOptions options;
    bool tcp = false;
    int port = 0;
    int powerLoss = 0, damaged = -1;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            auto value = [&]() -> const char* {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--help" || arg == "-h") {
                std::fputs(kUsage, stdout);
                return 0;
            } else if (arg == "--pty") {
                tcp = false;
            } else if (arg == "--tcp") {
                tcp = true;
                port = static_cast<int>(Number("--tcp", value()));
            } else if (arg == "--records") {
                options.records = static_cast<int>(Number("--records", value()));
            } else if (arg == "--interval") {
                options.station.intervalMinutes = static_cast<int>(Number("--interval", value()));
            } else if (arg == "--seed") {
                options.station.seed = static_cast<uint64_t>(Number("--seed", value()));
            } else if (arg == "--collector") {
                const std::string mm = value();
                options.station.rainCollector = mm == "0.2"   ? nbsynth::kCollector0_2mm
                                                : mm == "0.1" ? nbsynth::kCollector0_1mm
                                                              : nbsynth::kCollector0_254mm;
                if (mm != "0.2" && mm != "0.1" && mm != "0.254")
                    throw std::invalid_argument("--collector is 0.254, 0.2 or 0.1");
            } else if (arg == "--baud") {
                options.baud = static_cast<int>(Number("--baud", value()));
            } else if (arg == "--clock-offset") {
                options.clockOffsetSeconds = Number("--clock-offset", value());
            } else if (arg == "--clock-rate") {
                options.clockRate = std::atof(value());
            } else if (arg == "--standard-time") {
                options.followsDst = false;
            } else if (arg == "--vue") {
                options.stationType = 17;
            } else if (arg == "--resend-byte") {
                const std::string byte = value();
                if (byte == "21")
                    options.resend = consolesim::ResendByte::kOnly0x21;
                else if (byte == "15")
                    options.resend = consolesim::ResendByte::kOnly0x15;
                else if (byte == "both")
                    options.resend = consolesim::ResendByte::kEither;
                else
                    throw std::invalid_argument("--resend-byte is 21, 15 or both");
            } else if (arg == "--setper") {
                const std::string style = value();
                if (style == "ack-clear")
                    options.intervalReply = consolesim::IntervalReply::kAckAndClear;
                else if (style == "ok-keep")
                    options.intervalReply = consolesim::IntervalReply::kOkAndKeep;
                else
                    throw std::invalid_argument("--setper is ack-clear or ok-keep");
            } else if (arg == "--loop-period-ms") {
                const long ms = Number("--loop-period-ms", value());
                options.loopPeriod = std::chrono::milliseconds(ms);
                options.lpsPeriod = std::chrono::milliseconds(ms + 500);
            } else if (arg == "--fault") {
                const std::string fault = value();
                const size_t equals = fault.find('=');
                const std::string name = fault.substr(0, equals);
                const int n = equals == std::string::npos
                                  ? 0
                                  : static_cast<int>(Number("--fault", fault.c_str() + equals + 1));
                if (name == "ignore-first-wake")
                    options.faults.ignoreFirstWake = true;
                else if (name == "stray-line-ends")
                    options.faults.strayLineEnds = true;
                else if (name == "bad-crc-page")
                    options.faults.badCrcPage = n;
                else if (name == "garbage-before-page")
                    options.faults.garbageBeforePage = n;
                else if (name == "drop-after-page")
                    options.faults.dropAfterPage = n;
                else if (name == "lost-page")
                    options.faults.lostPage = n;
                else if (name == "power-loss")
                    powerLoss = n;
                else if (name == "damaged-record")
                    damaged = n;
                else
                    throw std::invalid_argument("unknown fault " + name);
            } else {
                throw std::invalid_argument("unknown option " + arg);
            }
        }
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the serving thread inherits it

        consolesim::CConsoleSimulator simulator(options);
        if (powerLoss > 0)
            simulator.PowerLoss(powerLoss);
        if (damaged >= 0)
            simulator.DamageRecord(damaged);
        if (tcp)
            std::printf("tcp 127.0.0.1 %d\n", simulator.ServeTcp(port));
        else
            std::printf("pty %s\n", simulator.ServePty().c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
        simulator.Stop();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nimbulo-console-sim: %s\n", e.what());
        return 2;
    }
}
