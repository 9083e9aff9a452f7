// The line to the console: a serial port (an RS-232 or USB logger, seen as a
// tty) or a TCP connection (a network logger), behind one small interface so
// that the protocol above it reads the same for both.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace console {

// The line failed: it cannot be opened, it closed, or the console does not
// answer as it should. The message says what happened in words for the user.
class CLinkError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// A wait was interrupted because the reader is stopping.
class CLinkStopped : public CLinkError {
  public:
    CLinkStopped() : CLinkError("stopped") {}
};

// Where the console is: "serial:/dev/ttyUSB0[:19200]" or "tcp:HOST[:PORT]".
struct ConsoleAddress {
    enum Kind { kSerial, kTcp };
    Kind kind = kSerial;
    std::string device;  // serial
    int baud = 19200;
    std::string host;  // tcp
    int port = 22222;
    std::string text;  // as the user wrote it
};

// Whether a source element names a console rather than a file or a folder.
bool IsConsoleAddress(const std::string& text);
// The address a source element names; nothing, with the reason in `error`,
// when it is malformed or names an unsupported speed.
std::optional<ConsoleAddress> ParseConsoleAddress(const std::string& text, std::string* error);

class CTransport {
  public:
    virtual ~CTransport();

    // Sends every byte; throws CLinkError when the line is gone.
    virtual void Write(const uint8_t* data, size_t size) = 0;
    // Reads what has arrived, up to `size` bytes, waiting at most `timeout`
    // for the first one; 0 when nothing came. Throws CLinkError when the line
    // closed and CLinkStopped after Interrupt.
    virtual size_t Read(uint8_t* data, size_t size, std::chrono::milliseconds timeout) = 0;
    // Bits per second on the wire, for time-outs that grow with a slow line.
    virtual int BitsPerSecond() const = 0;
    // From any thread: makes the current and every later wait throw
    // CLinkStopped at once.
    virtual void Interrupt() = 0;
    // What the line is, for messages.
    virtual std::string Describe() const = 0;
};

// Opens the line. Throws CLinkError with a message naming the address when
// the port cannot be opened (missing, in use by another program, no
// permission) or the host does not accept the connection within `timeout`.
std::unique_ptr<CTransport> OpenTransport(const ConsoleAddress& address,
                                          std::chrono::milliseconds timeout);

}  // namespace console
