// A simulated station console: the console's side of the serial protocol on
// a pseudo-terminal or a TCP port of 127.0.0.1, backed by the synthetic
// station's weather model. It keeps an archive memory of 2560 records in a
// ring that wraps around, archives a record at every interval of its own
// clock, answers the commands hosts use (wake-up, TEST, WRD, VER, NVER,
// RXCHECK, BARDATA, EEBRD, GETTIME, SETTIME, LOOP, LPS, DMP, DMPAFT,
// SETPER, CLRLOG), and injects faults on request. The line rate can be
// simulated, so that a download takes as long as on a real serial line.
//
// Its clock follows the computer's time zone: on automatic daylight saving
// it skips the spring hour and goes through the autumn hour twice, stamping
// the records of both passes with the same times; on standard time it keeps
// the zone's standard offset all year.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleProtocol.h"
#include "SyntheticStation.h"

namespace consolesim {

// Faults, each of which happens once (counted from when it is set) unless
// said otherwise.
struct Faults {
    bool ignoreFirstWake = false;  // no answer to the first wake-up of every connection
    int badCrcPage = -1;           // page number (0-based) of a download sent with a bad CRC
    int garbageBeforePage = -1;    // stray bytes sent before this page
    int dropAfterPage = -1;        // the connection drops after this page (TCP: closed;
                                   // pseudo-terminal: the console falls silent)
    bool strayLineEnds = false;    // LF CR before every ACK, always
    int lostPage = -1;             // page number of a download that is not sent, nor sent
                                   // again when asked: the host has to end the download
};

// Where hosts and references disagree on what a console does, the
// simulator can behave either way.
enum class ResendByte {
    kEither,    // 0x21 and 0x15 both have a download page sent again
    kOnly0x21,  // only "!" (0x21); 0x15 is ignored
    kOnly0x15,  // only 0x15; 0x21 is ignored
};
enum class IntervalReply {
    kAckAndClear,  // SETPER answers ACK and erases the archive memory
    kOkAndKeep,    // SETPER answers LF CR "OK" LF CR and keeps the records
};

struct SimulatorOptions {
    nbsynth::StationOptions station;  // archive interval, seed, rain collector
    // Records in the memory at start, the newest closing at the last
    // interval boundary of the console's clock; more than 2560 wrap the ring.
    int records = 2560;
    // The console's clock at start, relative to the computer's (seconds), and
    // how fast it runs (1 = real time).
    int64_t clockOffsetSeconds = 0;
    double clockRate = 1.0;
    bool followsDst = true;  // automatic daylight saving; else standard time
    // Bits per second of the simulated line; 0 sends as fast as the line takes it.
    int baud = 0;
    // Between LOOP packets and between LPS packets.
    std::chrono::milliseconds loopPeriod{2000};
    std::chrono::milliseconds lpsPeriod{2500};
    std::string firmwareDate = "Apr 24 2002";
    std::string firmwareVersion = "1.90";  // empty: NVER is not answered
    int stationType = 16;                  // WRD answer: 16 Pro/Pro2, 17 Vue (no extra sensors)
    ResendByte resend = ResendByte::kEither;
    IntervalReply intervalReply = IntervalReply::kAckAndClear;
    int elevationFeet = 150;
    Faults faults;
};

// What the simulator saw, for tests.
struct Counters {
    int connections = 0;
    int wakeUps = 0;  // wake-ups answered
    int downloads = 0;
    int pagesSent = 0;  // resent pages included
    int pagesResent = 0;
    int resendsIgnored = 0;  // resend requests with the byte this console does not honour
    int clockSets = 0;
    int loopPackets = 0;
    std::vector<std::optional<console::Stamp>> dumpStamps;  // DMPAFT stamps, in order
};

class CConsoleSimulator {
  public:
    // Throws std::invalid_argument for options the model does not support.
    explicit CConsoleSimulator(const SimulatorOptions& options);
    ~CConsoleSimulator();
    CConsoleSimulator(const CConsoleSimulator&) = delete;
    CConsoleSimulator& operator=(const CConsoleSimulator&) = delete;

    // Serves on a new pseudo-terminal; returns its device path. Throws
    // std::runtime_error when none can be made.
    std::string ServePty();
    // Serves on 127.0.0.1 at `port` (0: any free port); returns the port.
    int ServeTcp(int port);
    // Ends serving (the destructor does too).
    void Stop();

    // The memory from its oldest record to its newest, as held.
    std::vector<console::ConsoleRecord> Memory() const;
    // The console's clock now, as it shows it (wall time on automatic
    // daylight saving).
    console::ConsoleTime Clock() const;
    // The configuration memory (4096 bytes).
    std::vector<uint8_t> Eeprom() const;
    // Moves the console's clock on and archives the records that fall due.
    void AdvanceClock(int64_t seconds);
    // A power cut: the clock comes back `intervals` archive intervals behind,
    // and the records it archives again until it passes its old newest
    // record repeat those stamps with slightly different readings.
    void PowerLoss(int intervals);
    // Marks the record `fromNewest` places before the newest as damaged (a
    // record type that is neither layout).
    void DamageRecord(int fromNewest);
    void SetFaults(const Faults& faults);
    Counters GetCounters() const;

  private:
    struct Impl;
    Impl* m_impl;
};

// The console record the simulator archives for the interval closing at
// console minute `minute` (the stamp), from a model record.
console::ConsoleRecord ConsoleRecordOf(const nbsynth::ArchiveRecord& model, int64_t minute);

}  // namespace consolesim
