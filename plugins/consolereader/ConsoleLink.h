// The host's side of the console protocol over a line: wake-up, the
// commands the reader needs, and the DMPAFT download with its page rules
// (CRC, sequence, ACK to go on, NAK to have a page sent again, ESC to stop).
// Every wait has a time-out that grows with a slow line; a failure throws
// CLinkError with what went wrong.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ConsoleProtocol.h"
#include "ConsoleTransport.h"

namespace console {

// The console answered neither resend byte with a page: the download was
// ended (ESC); a new one after the last record kept fetches the rest.
class CPageLost : public CLinkError {
  public:
    using CLinkError::CLinkError;
};

// How a download went, for the log and the tests.
struct DumpStats {
    int pagesAnnounced = 0;
    int pagesReceived = 0;
    int pagesResent = 0;  // pages asked again after a bad CRC or sequence
    bool complete = false;
};

class CConsoleLink {
  public:
    explicit CConsoleLink(CTransport& line) : m_line(line) {}

    // Wakes the console: LF until it answers LF CR, `tries` times at most,
    // 1.2 s apart. Throws CLinkError when it never answers.
    void Wake(int tries = 4);

    // "TEST": true when the console echoes it.
    bool Test();
    // "VER": the firmware date ("Apr 24 2002").
    std::string FirmwareDate();
    // "NVER": the firmware version ("1.90"); empty when the console does not
    // know the command (firmware before about 2006).
    std::string FirmwareVersion();
    // "EEBRD": `count` bytes of the configuration memory from `address`.
    std::vector<uint8_t> ReadEeprom(int address, int count);
    // "GETTIME" / "SETTIME": the console's clock.
    ConsoleTime GetTime();
    void SetTime(const ConsoleTime& time);
    // "LOOP 1", or "LPS 3 2" for a LOOP and a LOOP2 packet when `withLoop2`:
    // the current conditions (a LOOP2 packet fills what LOOP lacks).
    CurrentConditions ReadCurrent(bool withLoop2);

    // "DMPAFT": the records after `after` (the whole memory without it).
    // Calls `page` with each page's slots from the first new record on, once
    // the page passed its checks; when it answers false the download stops
    // (ESC). A page that fails its CRC or sequence is asked again up to three
    // times. Consoles differ in the byte that asks for a page again (0x15 or
    // 0x21): when one brings no page within the page time the other is tried
    // once, and the one that worked is kept for the link's later requests;
    // when neither does, CPageLost is thrown. Throws CLinkError when the
    // console stops answering; the pages handed over until then stay handed
    // over.
    using PageSink = std::function<bool(const std::vector<RecordBlock>& slots)>;
    DumpStats DumpAfter(const std::optional<Stamp>& after, const PageSink& page);

    CTransport& Line() { return m_line; }
    // The byte this link asks for a page again with.
    uint8_t ResendByte() const { return m_resend; }

    // "WRD" 0x12 0x4D: the station type (16 Vantage Pro or Pro2, 17 Vue).
    int StationType();

  private:
    void Send(const std::string& text);
    void SendBytes(const uint8_t* data, size_t size);
    // Reads exactly `size` bytes; false on time-out.
    bool ReadExact(uint8_t* data, size_t size, std::chrono::milliseconds timeout);
    // Reads up to `size` bytes until `timeout`; the number read.
    size_t ReadUpTo(uint8_t* data, size_t size, std::chrono::milliseconds timeout);
    // Waits for the ACK, passing over stray LF and CR. Throws otherwise.
    void ExpectAck(const std::string& what);
    // Discards what arrives until the line is quiet for `quiet`.
    void Drain(std::chrono::milliseconds quiet);
    // A text reply: reads until the text holds `until`, then to the end of
    // the line that follows it when `lineAfter`. Empty on time-out.
    std::string ReadText(const std::string& until, bool lineAfter);
    // Runs `command`, waking the console and trying again after a failure,
    // three times in all.
    template <typename F>
    auto WithRetries(const char* what, F command) -> decltype(command());
    std::chrono::milliseconds WireTime(size_t bytes) const;

    CTransport& m_line;
    // Field-tested hosts ask with 0x15; the references' download section and
    // other hosts with 0x21.
    uint8_t m_resend = kNakAlt;
};

}  // namespace console
