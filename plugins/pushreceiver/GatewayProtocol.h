// The binary API of Ecowitt / Fine Offset Wi-Fi gateways (TCP port 45000):
// request and answer frames, and the live data's run of items.
//
// A frame is FF FF <command> <size> <data> <checksum>. The size counts the
// command, the size field itself, the data and the checksum; it is one byte,
// except two bytes big-endian in the answers to the live data (0x27), the
// broadcast (0x12), the sensor ids (0x3C) and the rain (0x57) commands. The
// checksum is the low byte of the sum of the command, size and data bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PushFields.h"

namespace push {

constexpr uint8_t kLiveDataCommand = 0x27;
constexpr int kGatewayPort = 45000;
// The largest answer taken (a two-byte size allows 65535).
constexpr size_t kMaxGatewayFrame = 65535 + 2;

// The request frame of a command.
std::vector<uint8_t> GatewayRequest(uint8_t command, const std::vector<uint8_t>& payload = {});
// The answer frame of a command (as a gateway sends it; the simulator's).
std::vector<uint8_t> GatewayAnswer(uint8_t command, const std::vector<uint8_t>& data);

// Whether the first `size` bytes hold a whole answer to `command`: 0 while
// more bytes are needed, the frame's length once complete, -1 when the bytes
// cannot become one (no FF FF, another command).
int GatewayFrameLength(const uint8_t* bytes, size_t size, uint8_t command);

// The data of an answer to `command`. Nothing, with the reason in `error`,
// for a frame of another command, a wrong size or checksum.
std::optional<std::vector<uint8_t>> ParseGatewayAnswer(const std::vector<uint8_t>& frame,
                                                       uint8_t command, std::string* error);

// The reading of the live data's items, in archive units; rain counters in
// tenths of a millimetre. An item id the table does not know ends the parse
// (its length is unknown): it is given in `unknownId`, and the items before
// it are kept. A run cut short inside an item keeps the items before it.
Reading ParseLiveData(const std::vector<uint8_t>& data, std::optional<uint8_t>* unknownId);

// The live data items of a reading (the simulator's answer): the inverse of
// ParseLiveData for the items a reading holds.
std::vector<uint8_t> LiveDataItems(const Reading& reading);

}  // namespace push
