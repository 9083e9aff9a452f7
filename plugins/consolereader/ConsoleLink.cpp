#include "ConsoleLink.h"

#include <algorithm>
#include <thread>

namespace console {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kWakeWait(1200);
constexpr milliseconds kAckWait(2000);
constexpr milliseconds kTextWait(2000);
constexpr milliseconds kPageWait(3000);
constexpr milliseconds kLoopWait(4000);  // LPS sends its packets 2.5 s apart
constexpr milliseconds kQuiet(100);
constexpr int kCommandTries = 3;
constexpr int kPageTries = 4;

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \r\n");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

milliseconds CConsoleLink::WireTime(size_t bytes) const {
    const int bits = std::max(m_line.BitsPerSecond(), 300);
    return milliseconds((static_cast<int64_t>(bytes) * 10 * 1000 + bits - 1) / bits);
}

void CConsoleLink::Send(const std::string& text) {
    SendBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void CConsoleLink::SendBytes(const uint8_t* data, size_t size) {
    m_line.Write(data, size);
}

bool CConsoleLink::ReadExact(uint8_t* data, size_t size, milliseconds timeout) {
    return ReadUpTo(data, size, timeout) == size;
}

size_t CConsoleLink::ReadUpTo(uint8_t* data, size_t size, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    size_t done = 0;
    while (done < size) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        done += m_line.Read(data + done, size - done, left);
    }
    return done;
}

void CConsoleLink::Drain(milliseconds quiet) {
    // Bounded: a console that never falls silent is dealt with by the caller.
    const auto deadline = Clock::now() + milliseconds(2000) + WireTime(kPageSize);
    uint8_t buffer[512];
    while (Clock::now() < deadline) {
        if (m_line.Read(buffer, sizeof buffer, quiet) == 0)
            return;
    }
}

void CConsoleLink::ExpectAck(const std::string& what) {
    const auto deadline = Clock::now() + kAckWait + WireTime(8);
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        uint8_t byte = 0;
        if (left.count() <= 0 || m_line.Read(&byte, 1, left) == 0)
            throw CLinkError("the console did not acknowledge " + what);
        if (byte == kAck)
            return;
        if (byte == kLf || byte == kCr)
            continue;  // left over from a wake-up
        if (byte == kCancel)
            throw CLinkError("the console found a bad CRC in " + what);
        if (byte == kNak)
            throw CLinkError("the console refused " + what);
        throw CLinkError("the console answered " + what + " with an unexpected byte");
    }
}

std::string CConsoleLink::ReadText(const std::string& until, bool lineAfter) {
    const auto deadline = Clock::now() + kTextWait;
    std::string text;
    char buffer[128];
    while (text.size() < 4096) {
        size_t at = text.find(until);
        if (at != std::string::npos) {
            if (!lineAfter)
                return text;
            const size_t end = text.find("\n\r", at + until.size());
            if (end != std::string::npos)
                return text.substr(at + until.size(), end - at - until.size());
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return "";
        const size_t n = m_line.Read(reinterpret_cast<uint8_t*>(buffer), sizeof buffer, left);
        text.append(buffer, n);
    }
    return "";
}

template <typename F>
auto CConsoleLink::WithRetries(const char* what, F command) -> decltype(command()) {
    for (int attempt = 1;; ++attempt) {
        try {
            return command();
        } catch (const CLinkStopped&) {
            throw;
        } catch (const CLinkError& e) {
            if (attempt >= kCommandTries)
                throw CLinkError(std::string(what) + ": " + e.what());
            Drain(kQuiet);
            Wake();
        }
    }
}

void CConsoleLink::Wake(int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        Drain(milliseconds(20));
        const uint8_t lf = kLf;
        SendBytes(&lf, 1);
        const auto deadline = Clock::now() + kWakeWait;
        bool sawLf = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            uint8_t byte = 0;
            if (left.count() <= 0 || m_line.Read(&byte, 1, left) == 0)
                break;
            if (sawLf && byte == kCr)
                return;
            sawLf = byte == kLf;
        }
    }
    throw CLinkError("the console on " + m_line.Describe() + " does not wake up (" +
                     std::to_string(tries) +
                     " tries): is it powered, connected and set to the same speed?");
}

bool CConsoleLink::Test() {
    return WithRetries("TEST", [&] {
        Send(CommandText("TEST"));
        if (ReadText("TEST\n\r", false).empty())
            throw CLinkError("no answer");
        return true;
    });
}

std::string CConsoleLink::FirmwareDate() {
    return WithRetries("VER", [&] {
        Send(CommandText("VER"));
        const std::string date = Trim(ReadText("OK\n\r", true));
        if (date.empty())
            throw CLinkError("no firmware date");
        return date;
    });
}

std::string CConsoleLink::FirmwareVersion() {
    Send(CommandText("NVER"));
    const std::string version = Trim(ReadText("OK\n\r", true));
    if (version.empty()) {
        // An older console: whatever it answered is cleared with a wake-up.
        Drain(kQuiet);
        Wake();
    }
    return version;
}

int CConsoleLink::StationType() {
    return WithRetries("WRD", [&] {
        const uint8_t command[] = {'W', 'R', 'D', 0x12, 0x4D, kLf};
        SendBytes(command, sizeof command);
        ExpectAck("WRD");
        uint8_t type = 0;
        if (!ReadExact(&type, 1, kAckWait + WireTime(1)))
            throw CLinkError("the station type did not come");
        return static_cast<int>(type);
    });
}

std::vector<uint8_t> CConsoleLink::ReadEeprom(int address, int count) {
    return WithRetries("EEBRD", [&] {
        Send(EepromReadCommand(address, count));
        ExpectAck("EEBRD");
        std::vector<uint8_t> block(static_cast<size_t>(count) + 2);
        if (!ReadExact(block.data(), block.size(), kAckWait + WireTime(block.size())))
            throw CLinkError("the configuration bytes did not all come");
        if (!HasValidCrc(block.data(), block.size()))
            throw CLinkError("the configuration bytes failed their CRC");
        block.resize(static_cast<size_t>(count));
        return block;
    });
}

ConsoleTime CConsoleLink::GetTime() {
    return WithRetries("GETTIME", [&] {
        Send(CommandText("GETTIME"));
        ExpectAck("GETTIME");
        uint8_t block[kTimeBlockSize];
        if (!ReadExact(block, sizeof block, kAckWait + WireTime(sizeof block)))
            throw CLinkError("the time did not all come");
        const std::optional<ConsoleTime> time = DecodeTime(block);
        if (!time)
            throw CLinkError("the time failed its CRC or is not a date");
        return *time;
    });
}

void CConsoleLink::SetTime(const ConsoleTime& time) {
    WithRetries("SETTIME", [&] {
        Send(CommandText("SETTIME"));
        ExpectAck("SETTIME");
        const auto block = EncodeTime(time);
        SendBytes(block.data(), block.size());
        ExpectAck("the new time");
        return true;
    });
}

CurrentConditions CConsoleLink::ReadCurrent(bool withLoop2) {
    return WithRetries("LOOP", [&] {
        Send(withLoop2 ? LpsCommand(3, 2) : LoopCommand(1));
        ExpectAck(withLoop2 ? "LPS" : "LOOP");
        std::optional<CurrentConditions> merged;
        for (int packet = 0; packet < (withLoop2 ? 2 : 1); ++packet) {
            uint8_t bytes[kLoopSize];
            if (!ReadExact(bytes, sizeof bytes, kLoopWait + WireTime(sizeof bytes)))
                throw CLinkError("a LOOP packet did not all come");
            const std::optional<CurrentConditions> current = DecodeLoop(bytes);
            if (!current)
                throw CLinkError("a LOOP packet failed its checks");
            if (!merged) {
                merged = current;
                continue;
            }
            // The LOOP2 packet adds its own fields to the LOOP packet's.
            merged->windAverage10 = current->windAverage10;
            merged->windGust10 = current->windGust10;
            merged->windGustDirection = current->windGustDirection;
            merged->dewPoint = current->dewPoint;
            merged->heatIndex = current->heatIndex;
            merged->windChill = current->windChill;
        }
        return *merged;
    });
}

DumpStats CConsoleLink::DumpAfter(const std::optional<Stamp>& after, const PageSink& page) {
    DumpStats stats;
    const DumpHeader header = WithRetries("DMPAFT", [&] {
        Send(CommandText("DMPAFT"));
        ExpectAck("DMPAFT");
        const auto stamp = StampBlock(after);
        SendBytes(stamp.data(), stamp.size());
        ExpectAck("the DMPAFT date");
        uint8_t block[kDumpHeaderSize];
        if (!ReadExact(block, sizeof block, kAckWait + WireTime(sizeof block)))
            throw CLinkError("the download header did not all come");
        const std::optional<DumpHeader> decoded = DecodeDumpHeader(block);
        if (!decoded) {
            const uint8_t esc = kEsc;
            SendBytes(&esc, 1);
            throw CLinkError("the download header failed its checks");
        }
        return *decoded;
    });
    stats.pagesAnnounced = header.pages;
    const uint8_t ack = kAck, esc = kEsc;
    if (header.pages == 0) {
        SendBytes(&esc, 1);
        stats.complete = true;
        return stats;
    }
    SendBytes(&ack, 1);
    const milliseconds pageWait = kPageWait + 2 * WireTime(kPageSize);
    std::vector<RecordBlock> slots;
    for (int number = 0; number < header.pages; ++number) {
        std::optional<DumpPage> received;
        bool askedAgain = false;  // the last request was a resend
        bool otherTried = false;  // the other resend byte was tried for this page
        for (int attempt = 1;; ++attempt) {
            uint8_t bytes[kPageSize];
            const size_t got = ReadUpTo(bytes, sizeof bytes, pageWait);
            if (got == sizeof bytes) {
                received = DecodePage(bytes);
                if (received && received->sequence == (number & 0xFF))
                    break;
                received.reset();
            }
            uint8_t resend = m_resend;
            if (got == 0 && askedAgain) {
                // Nothing at all after a resend request: this console may
                // not know the byte. The other one, once; then start again.
                if (otherTried) {
                    SendBytes(&esc, 1);
                    throw CPageLost("page " + std::to_string(number + 1) + " of " +
                                    std::to_string(header.pages) +
                                    " did not come again after either resend request");
                }
                otherTried = true;
                resend = m_resend == kNak ? kNakAlt : kNak;
            } else if (attempt >= kPageTries) {
                SendBytes(&esc, 1);
                throw CLinkError("page " + std::to_string(number + 1) + " of " +
                                 std::to_string(header.pages) + " failed " +
                                 std::to_string(kPageTries) + " times");
            }
            // Whatever is left of the bad page goes, then the page comes again.
            Drain(kQuiet);
            ++stats.pagesResent;
            SendBytes(&resend, 1);
            askedAgain = true;
            if (otherTried)
                m_resend = resend;  // kept when it brings the page
        }
        slots.assign(received->slots.begin() + (number == 0 ? header.firstIndex : 0),
                     received->slots.end());
        ++stats.pagesReceived;
        bool goOn = false;
        try {
            goOn = page(slots);
        } catch (...) {
            SendBytes(&esc, 1);
            throw;
        }
        if (!goOn) {
            SendBytes(&esc, 1);
            return stats;
        }
        if (number + 1 < header.pages)
            SendBytes(&ack, 1);
    }
    stats.complete = true;
    return stats;
}

}  // namespace console
