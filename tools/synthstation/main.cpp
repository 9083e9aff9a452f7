// nimbulo-synth: writes monthly WDAT5 archives of a synthetic weather station,
// a number of whole months, or the months up to a time, or up to now and then
// on, live, one record per archive interval.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "LiveStation.h"
#include "SyntheticStation.h"

namespace {

constexpr const char* kUsage =
    "Usage: nimbulo-synth --start YYYY-MM --out DIR [--months N] [--interval MIN]\n"
    "                     [--seed N] [--rain-collector TYPE]\n"
    "       nimbulo-synth [--start YYYY-MM] --until now|YYYY-MM-DDTHH:MM --out DIR ...\n"
    "       nimbulo-synth [--start YYYY-MM] --live --out DIR ...\n"
    "\n"
    "Writes monthly WeatherLink archives (YYYY-MM.wlk) of a synthetic weather station.\n"
    "\n"
    "  --start YYYY-MM        first month to write (years 1000 to 9999); with --until\n"
    "                         or --live it defaults to the month of the last record\n"
    "  --out DIR              folder for the files, created when missing\n"
    "  --months N             number of consecutive months (default 1)\n"
    "  --until TIME           write the records that close at or before TIME on the\n"
    "                         station clock instead of whole months: \"now\" or\n"
    "                         YYYY-MM-DDTHH:MM; the last month's file ends there\n"
    "  --live                 write up to now, then keep running and add each\n"
    "                         interval's record when it closes, as a station's\n"
    "                         logger does, until SIGTERM or SIGINT (Ctrl-C)\n"
    "  --interval MIN         archive interval in minutes: 1, 5, 10 or 30 (default 5)\n"
    "  --seed N               seed of the weather model (default 1); the same seed\n"
    "                         gives the same files\n"
    "  --rain-collector TYPE  rain collector type: 0x0000 (2.54 mm per click),\n"
    "                         0x1000 (0.254 mm), 0x2000 (0.2 mm), 0x3000 (1 mm),\n"
    "                         0x6000 (0.1 mm) (default 0x1000)\n"
    "  --help                 show this text\n"
    "\n"
    "The station clock keeps the local standard time all year (no daylight saving).\n"
    "Files are replaced whole, by renaming, when --until or --live writes them, so\n"
    "a reader never sees a file half written.\n";

struct UsageError {
    std::string message;
};

// A whole unsigned number in decimal (or hexadecimal with "0x" when `hex` is
// allowed); nothing on anything else.
std::optional<unsigned long long> ParseNumber(const std::string& text, bool hex) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
        return std::nullopt;
    }
    const bool isHex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (isHex && !hex) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, isHex ? 16 : 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

int ParseInt(const std::string& option, const std::string& text, int low, int high) {
    const auto value = ParseNumber(text, false);
    if (!value || *value < static_cast<unsigned long long>(low) ||
        *value > static_cast<unsigned long long>(high)) {
        throw UsageError{option + " expects a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\""};
    }
    return static_cast<int>(*value);
}

struct Arguments {
    int startYear = 0;
    int startMonth = 0;
    bool haveStart = false;
    std::string out;
    int months = 1;
    bool haveMonths = false;
    std::optional<int64_t> until;  // station minute
    bool untilNow = false;
    bool live = false;
    nbsynth::StationOptions station;
    bool help = false;
};

// "now" or YYYY-MM-DDTHH:MM, a time on the station clock.
void ParseUntil(const std::string& text, Arguments& arguments) {
    if (text == "now") {
        arguments.untilNow = true;
        return;
    }
    const bool shaped =
        text.size() == 16 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':';
    const auto part = [&](size_t at, size_t length) {
        return shaped ? ParseNumber(text.substr(at, length), false) : std::nullopt;
    };
    const auto year = part(0, 4), month = part(5, 2), day = part(8, 2);
    const auto hour = part(11, 2), minute = part(14, 2);
    const bool valid = year && month && day && hour && minute && *year >= 1000 && *month >= 1 &&
                       *month <= 12 && *day >= 1 &&
                       *day <= static_cast<unsigned long long>(nbsynth::DaysInMonth(
                                   static_cast<int>(*year), static_cast<int>(*month))) &&
                       *hour <= 23 && *minute <= 59;
    if (!valid) {
        throw UsageError{
            "--until expects \"now\" or a time as YYYY-MM-DDTHH:MM (for example "
            "2024-03-15T18:30), not \"" +
            text + "\""};
    }
    arguments.until =
        nbsynth::StationMinute(static_cast<int>(*year), static_cast<int>(*month),
                               static_cast<int>(*day), static_cast<int>(*hour * 60 + *minute));
}

void ParseStart(const std::string& text, Arguments& arguments) {
    const bool shaped = text.size() == 7 && text[4] == '-';
    const auto year = shaped ? ParseNumber(text.substr(0, 4), false) : std::nullopt;
    const auto month = shaped ? ParseNumber(text.substr(5, 2), false) : std::nullopt;
    if (!year || !month || *year < 1000 || *month < 1 || *month > 12) {
        throw UsageError{"--start expects a month as YYYY-MM (for example 2024-03), not \"" + text +
                         "\""};
    }
    arguments.startYear = static_cast<int>(*year);
    arguments.startMonth = static_cast<int>(*month);
}

Arguments Parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            arguments.help = true;
            return arguments;
        }
        if (option == "--live") {
            arguments.live = true;
            continue;
        }
        std::string value;
        const size_t equals = option.find('=');
        if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
        } else if (option.rfind("--", 0) == 0) {
            if (i + 1 >= argc) {
                throw UsageError{option + " needs a value"};
            }
            value = argv[++i];
        } else {
            throw UsageError{"unexpected argument \"" + option + "\""};
        }

        if (option == "--start") {
            ParseStart(value, arguments);
            arguments.haveStart = true;
        } else if (option == "--out") {
            if (value.empty()) {
                throw UsageError{"--out expects a folder"};
            }
            arguments.out = value;
        } else if (option == "--months") {
            arguments.months = ParseInt(option, value, 1, 12 * 100);
            arguments.haveMonths = true;
        } else if (option == "--until") {
            ParseUntil(value, arguments);
        } else if (option == "--interval") {
            const int minutes = ParseInt(option, value, 1, 30);
            if (!nbsynth::IsSupportedInterval(minutes)) {
                throw UsageError{"--interval expects 1, 5, 10 or 30 minutes, not \"" + value +
                                 "\""};
            }
            arguments.station.intervalMinutes = minutes;
        } else if (option == "--seed") {
            const auto seed = ParseNumber(value, true);
            if (!seed) {
                throw UsageError{"--seed expects a whole number from 0 to 2^64-1, not \"" + value +
                                 "\""};
            }
            arguments.station.seed = *seed;
        } else if (option == "--rain-collector") {
            const auto type = ParseNumber(value, true);
            if (!type || *type > 0xFFFF ||
                !nbsynth::IsRainCollector(static_cast<uint16_t>(*type))) {
                throw UsageError{
                    "--rain-collector expects 0x0000, 0x1000, 0x2000, 0x3000 or 0x6000, not \"" +
                    value + "\""};
            }
            arguments.station.rainCollector = static_cast<uint16_t>(*type);
        } else {
            throw UsageError{"unknown option \"" + option + "\""};
        }
    }
    const bool toTime = arguments.until || arguments.untilNow || arguments.live;
    if (arguments.live && arguments.until) {
        throw UsageError{"--live writes up to now: leave --until out or make it \"now\""};
    }
    if (toTime && arguments.haveMonths) {
        throw UsageError{"--months goes with whole months, not with --until or --live"};
    }
    if (!arguments.haveStart && !toTime) {
        throw UsageError{"--start is required: the first month to write, as YYYY-MM"};
    }
    if (arguments.out.empty()) {
        throw UsageError{"--out is required: the folder to write the archives into"};
    }
    return arguments;
}

// The computer's clock. The stop signals are blocked from the start and
// taken only while waiting, with sigtimedwait, so that a stop is seen between
// two records and never while a file is being written.
class SignalClock : public nbsynth::LiveClock {
  public:
    SignalClock() {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    }

    int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }

    bool WaitUntil(int64_t utcSeconds) override {
        constexpr int64_t kBillion = 1000000000;
        // Wakes at least once a minute, so that a change of the system clock
        // shortens or lengthens the wait.
        constexpr int64_t kLongestWait = 60 * kBillion;
        for (;;) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            if (now.tv_sec >= utcSeconds) {
                return true;
            }
            const int64_t left =
                std::min<int64_t>((utcSeconds - now.tv_sec) * kBillion - now.tv_nsec, kLongestWait);
            const timespec wait{static_cast<time_t>(left / kBillion),
                                static_cast<long>(left % kBillion)};
            const int signal = sigtimedwait(&m_signals, nullptr, &wait);
            if (signal == SIGINT || signal == SIGTERM) {
                m_stopSignal = signal;
                return false;
            }
        }
    }

    const char* StopSignalName() const { return m_stopSignal == SIGINT ? "SIGINT" : "SIGTERM"; }

  private:
    sigset_t m_signals{};
    int m_stopSignal = 0;
};

// A record's date and time of day as the archive stamps it: the record that
// closes at midnight is the previous day's 24:00.
std::string RecordStamp(int64_t close) {
    const nbsynth::StationDate date = nbsynth::DateOfStationMinute(close - 1);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", date.year, date.month, date.day,
                  (date.minutes + 1) / 60, (date.minutes + 1) % 60);
    return text;
}

void PrintSettings(const Arguments& arguments, size_t months) {
    std::printf("%zu month(s), interval %d min, seed %llu, rain collector 0x%04X\n", months,
                arguments.station.intervalMinutes,
                static_cast<unsigned long long>(arguments.station.seed),
                static_cast<unsigned>(arguments.station.rainCollector));
}

int WriteWholeMonths(const Arguments& arguments) {
    const std::vector<std::string> paths =
        nbsynth::GenerateMonths(arguments.station, arguments.startYear, arguments.startMonth,
                                arguments.months, arguments.out);
    for (const std::string& path : paths) {
        const auto size = std::filesystem::file_size(path);
        std::printf("wrote %s (%ju records)\n", path.c_str(),
                    static_cast<uintmax_t>((size - nbsynth::kHeaderSize) / nbsynth::kRecordSize));
    }
    PrintSettings(arguments, paths.size());
    return 0;
}

// Writes the records up to --until or up to now and, with --live, goes on.
int WriteUpToTime(Arguments arguments) {
    std::optional<SignalClock> clock;
    if (arguments.live) {
        clock.emplace();  // before anything is written
    }
    const int64_t until =
        arguments.until ? *arguments.until : nbsynth::StationMinuteAt(std::time(nullptr));
    // Records close on whole intervals counted from midnight, so on whole
    // intervals of the station minutes too.
    const int interval = arguments.station.intervalMinutes;
    const int64_t lastClose = until / interval * interval;
    const nbsynth::StationDate lastMonth = nbsynth::DateOfStationMinute(lastClose - 1);
    if (!arguments.haveStart) {
        arguments.startYear = lastMonth.year;
        arguments.startMonth = lastMonth.month;
    }
    // Live, the first month may be the current one before its first record.
    const nbsynth::StationDate current = nbsynth::DateOfStationMinute(until);
    const nbsynth::StationDate limit = arguments.live ? current : lastMonth;
    if (arguments.startYear * 12 + arguments.startMonth > limit.year * 12 + limit.month) {
        if (arguments.live) {
            std::fprintf(stderr, "nimbulo-synth: --start %04d-%02d is after the current month\n",
                         arguments.startYear, arguments.startMonth);
        } else {
            std::fprintf(
                stderr, "nimbulo-synth: nothing to write: no record of %04d-%02d closes by %s\n",
                arguments.startYear, arguments.startMonth, arguments.untilNow ? "now" : "--until");
        }
        return 2;
    }

    nbsynth::ArchiveLogger logger(arguments.station, arguments.startYear, arguments.startMonth,
                                  arguments.out);
    const std::vector<nbsynth::LoggedFile> files = logger.LogUntil(until);
    for (const nbsynth::LoggedFile& file : files) {
        std::printf("wrote %s (%zu records)\n", file.path.c_str(), file.records);
    }
    PrintSettings(arguments, files.size());
    if (!arguments.live) {
        return 0;
    }
    std::printf("live: a record every %d min until SIGTERM or SIGINT; next at %s\n", interval,
                RecordStamp(logger.NextClose()).c_str());
    std::fflush(stdout);
    nbsynth::RunLive(logger, *clock, [](const nbsynth::LoggedFile& file) {
        std::printf("logged %s to %s\n", RecordStamp(file.lastClose).c_str(), file.path.c_str());
        std::fflush(stdout);
    });
    std::printf("stopped by %s\n", clock->StopSignalName());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    try {
        arguments = Parse(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "nimbulo-synth: %s\nTry \"nimbulo-synth --help\".\n",
                     error.message.c_str());
        return 2;
    }
    if (arguments.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        const bool toTime = arguments.until || arguments.untilNow || arguments.live;
        return toTime ? WriteUpToTime(arguments) : WriteWholeMonths(arguments);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nimbulo-synth: %s\n", error.what());
        return 1;
    }
}
