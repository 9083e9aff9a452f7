// The console protocol's bytes against the protocol note's worked examples:
// the CRC, the command texts, the date stamps, the time block, the download
// header, the record and page layouts and the LOOP frame; and the bytes the
// driver puts on the line for a wake-up and each command.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ArchiveMapping.h"
#include "ConsoleLink.h"
#include "ConsoleProtocol.h"
#include "ConsoleTransport.h"

namespace {

using namespace console;
using Bytes = std::vector<uint8_t>;

Bytes Of(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(ConsoleCrc, MatchesTheWorkedExamples) {
    struct Case {
        Bytes block;
        uint16_t crc;
    };
    const Case cases[] = {
        {Text("123456789"), 0x31C3},                         // CRC-16/XMODEM check value
        {Of({0xC6, 0xCE, 0xA2, 0x03}), 0xE2B4},              // the maker's example
        {Of({0x05}), 0x50A5},                                // EEBRD 2D 01 answer
        {Of({0x2A, 0x11, 0x05, 0x1C, 0x01, 0x62}), 0xE893},  // GETTIME example
        {Of({0x00, 0x1B, 0x0F, 0x04, 0x06, 0x67}), 0x566C},  // SETTIME example
        {Of({0x0E, 0x01, 0x02, 0x00}), 0xF308},              // DMPAFT header
        {Of({0xC6, 0x06, 0xA2, 0x03}), 0x6DE2},              // DMPAFT stamp
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Crc16(c.block.data(), c.block.size()), c.crc);
        Bytes withCrc = c.block;
        AppendCrc(withCrc);
        ASSERT_EQ(withCrc.size(), c.block.size() + 2);
        EXPECT_EQ(withCrc[withCrc.size() - 2], c.crc >> 8);  // most significant byte first
        EXPECT_EQ(withCrc.back(), c.crc & 0xFF);
        EXPECT_TRUE(HasValidCrc(withCrc.data(), withCrc.size()));
        withCrc[0] ^= 0x01;
        EXPECT_FALSE(HasValidCrc(withCrc.data(), withCrc.size()));
    }
}

TEST(ConsoleCommands, TextsEndWithOneLineFeed) {
    EXPECT_EQ(CommandText("TEST"), "TEST\n");
    EXPECT_EQ(CommandText("DMPAFT"), "DMPAFT\n");
    EXPECT_EQ(EepromReadCommand(0x2D, 1), "EEBRD 2D 01\n");
    EXPECT_EQ(EepromReadCommand(0x0B, 2), "EEBRD 0B 02\n");
    EXPECT_EQ(EepromReadCommand(0xFFC, 1), "EEBRD FFC 01\n");
    EXPECT_EQ(LoopCommand(1), "LOOP 1\n");
    EXPECT_EQ(LpsCommand(3, 2), "LPS 3 2\n");
    EXPECT_EQ(IntervalCommand(5), "SETPER 5\n");
}

TEST(ConsoleStamps, DateAndTimeStampsUseTheYear2000Offset) {
    const Stamp stamp{2003, 6, 6, 9, 30};
    EXPECT_EQ(DateStamp(stamp), 0x06C6);
    EXPECT_EQ(TimeStamp(stamp), 930);
    const auto block = StampBlock(stamp);
    EXPECT_EQ(Bytes(block.begin(), block.end()), Of({0xC6, 0x06, 0xA2, 0x03, 0x6D, 0xE2}));
    // Without a stamp: zeros, whose CRC is zero, "the whole memory".
    const auto all = StampBlock(std::nullopt);
    EXPECT_EQ(Bytes(all.begin(), all.end()), Bytes(6, 0));

    EXPECT_EQ(DecodeStamp(0x06C6, 930), stamp);
    EXPECT_EQ(DecodeStamp(DateStamp({2024, 2, 29, 0, 0}), 0), (Stamp{2024, 2, 29, 0, 0}));
    struct Bad {
        uint16_t date, time;
    };
    const Bad bad[] = {{0xFFFF, 0xFFFF}, {0, 0},        {DateStamp({2023, 2, 29, 0, 0}), 0},
                       {0x06C6, 2400},   {0x06C6, 960}, {13 * 32 + 1, 0}};
    for (const Bad& b : bad)
        EXPECT_FALSE(DecodeStamp(b.date, b.time)) << b.date << " " << b.time;

    // Console minutes order stamps across days, months and years.
    EXPECT_EQ(MinuteOf({2024, 3, 1, 0, 0}) - MinuteOf({2024, 2, 29, 23, 55}), 5);
    EXPECT_EQ(StampOfMinute(MinuteOf({2031, 12, 31, 23, 59})), (Stamp{2031, 12, 31, 23, 59}));
}

TEST(ConsoleTimeBlock, EncodesAndChecksTheClock) {
    const auto get = EncodeTime({1998, 1, 28, 5, 17, 42});
    EXPECT_EQ(Bytes(get.begin(), get.end()), Of({0x2A, 0x11, 0x05, 0x1C, 0x01, 0x62, 0xE8, 0x93}));
    const auto set = EncodeTime({2003, 6, 4, 15, 27, 0});
    EXPECT_EQ(Bytes(set.begin(), set.end()), Of({0x00, 0x1B, 0x0F, 0x04, 0x06, 0x67, 0x56, 0x6C}));
    EXPECT_EQ(DecodeTime(get.data()), (ConsoleTime{1998, 1, 28, 5, 17, 42}));

    auto damaged = get;
    damaged[2] ^= 0x10;
    EXPECT_FALSE(DecodeTime(damaged.data()));
    auto february30 = EncodeTime({2024, 2, 30, 0, 0, 0});
    EXPECT_FALSE(DecodeTime(february30.data()));
}

TEST(ConsoleDumpHeader, EncodesAndChecksTheHeader) {
    const auto header = EncodeDumpHeader({270, 2});
    EXPECT_EQ(Bytes(header.begin(), header.end()), Of({0x0E, 0x01, 0x02, 0x00, 0xF3, 0x08}));
    const auto decoded = DecodeDumpHeader(header.data());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pages, 270);
    EXPECT_EQ(decoded->firstIndex, 2);
    EXPECT_TRUE(DecodeDumpHeader(EncodeDumpHeader({513, 4}).data()));
    EXPECT_FALSE(DecodeDumpHeader(EncodeDumpHeader({514, 0}).data()));
    EXPECT_FALSE(DecodeDumpHeader(EncodeDumpHeader({10, 5}).data()));
    auto damaged = header;
    damaged[0] ^= 0x01;
    EXPECT_FALSE(DecodeDumpHeader(damaged.data()));
}

// A record with a distinct value in every field.
ConsoleRecord DistinctRecord() {
    ConsoleRecord r;
    r.date = DateStamp({2024, 5, 17, 0, 0});
    r.time = 1435;
    r.outsideTemp = -123;
    r.highOutsideTemp = -100;
    r.lowOutsideTemp = -150;
    r.rainClicks = 3;
    r.highRainRate = 250;
    r.barometer = 29921;
    r.solar = 843;
    r.windSamples = 117;
    r.insideTemp = 712;
    r.insideHumidity = 45;
    r.outsideHumidity = 87;
    r.averageWind = 6;
    r.highWind = 26;
    r.highWindDirection = 15;
    r.prevailingDirection = 4;
    r.uv = 67;
    r.et = 12;
    r.highSolar = 901;
    r.highUv = 71;
    r.forecastRule = 45;
    r.leafTemps = {140, 141};
    r.leafWetness = {7, 8};
    r.soilTemps = {130, 131, 132, 133};
    r.recordType = 0;
    r.extraHumidities = {64, 65};
    r.extraTemps = {162, 163, 164};
    r.soilMoistures = {20, 21, 22, 23};
    return r;
}

TEST(ConsoleRecordLayout, PutsEveryFieldAtItsOffset) {
    const ConsoleRecord record = DistinctRecord();
    const RecordBlock block = EncodeRecord(record);
    struct Case {
        size_t offset;
        Bytes expected;
    };
    const Case cases[] = {
        {0, Of({0xB1, 0x30})},  // 17 + 32*5 + 512*24
        {2, Of({0x9B, 0x05})},  // 1435
        {4, Of({0x85, 0xFF})},  // -123
        {6, Of({0x9C, 0xFF})},
        {8, Of({0x6A, 0xFF})},
        {10, Of({0x03, 0x00})},
        {12, Of({0xFA, 0x00})},
        {14, Of({0xE1, 0x74})},
        {16, Of({0x4B, 0x03})},
        {18, Of({0x75, 0x00})},
        {20, Of({0xC8, 0x02})},
        {22, Of({45, 87, 6, 26, 15, 4, 67, 12})},
        {30, Of({0x85, 0x03})},
        {32, Of({71, 45, 140, 141, 7,   8,   130, 131, 132, 133,
                 0,  64, 65,  162, 163, 164, 20,  21,  22,  23})},
    };
    size_t covered = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(Bytes(block.begin() + static_cast<long>(c.offset),
                        block.begin() + static_cast<long>(c.offset + c.expected.size())),
                  c.expected)
            << "at offset " << c.offset;
        covered += c.expected.size();
    }
    EXPECT_EQ(covered, kRecordSize);
    EXPECT_EQ(DecodeRecord(block.data()), record);
}

TEST(ConsoleRecordLayout, TellsRecordsFromUnusedAndDamagedSlots) {
    ConsoleRecord unused;  // all ones
    EXPECT_EQ(ClassifySlot(unused), SlotKind::kUnused);
    ConsoleRecord zeros = DecodeRecord(RecordBlock{}.data());
    EXPECT_EQ(ClassifySlot(zeros), SlotKind::kUnused);
    ConsoleRecord record = DistinctRecord();
    EXPECT_EQ(ClassifySlot(record), SlotKind::kRecord);
    for (uint8_t type : {0xFF, 0xB7}) {
        ConsoleRecord other = record;
        other.recordType = type;
        EXPECT_EQ(ClassifySlot(other), SlotKind::kInvalid) << int{type};
    }
    ConsoleRecord badTime = record;
    badTime.time = 2460;
    EXPECT_EQ(ClassifySlot(badTime), SlotKind::kInvalid);
}

TEST(ConsolePage, HoldsSequenceFiveRecordsAndCrc) {
    DumpPage page;
    page.sequence = 7;
    for (size_t k = 0; k < kRecordsPerPage; ++k) {
        ConsoleRecord r = DistinctRecord();
        r.time = static_cast<uint16_t>(1400 + k);
        page.slots[k] = EncodeRecord(r);
    }
    const auto block = EncodePage(page);
    ASSERT_EQ(block.size(), 267u);
    EXPECT_EQ(block[0], 7);
    for (size_t k = 0; k < kRecordsPerPage; ++k)
        EXPECT_EQ(DecodeRecord(&block[1 + 52 * k]).time, 1400 + k);
    EXPECT_TRUE(HasValidCrc(block.data(), block.size()));
    const auto decoded = DecodePage(block.data());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sequence, 7);
    EXPECT_EQ(decoded->slots[4], page.slots[4]);
    for (size_t at : {0u, 100u, 262u, 266u}) {
        auto damaged = block;
        damaged[at] ^= 0x40;
        EXPECT_FALSE(DecodePage(damaged.data())) << at;
    }
}

// A LOOP packet built by offset from the note, apart from the encoder.
Bytes HandMadeLoop() {
    Bytes p(99, 0);
    p[0] = 'L', p[1] = 'O', p[2] = 'O';
    p[3] = static_cast<uint8_t>(-20);
    p[4] = 0;
    p[5] = 0x34, p[6] = 0x01;   // next record 308
    p[7] = 0xE1, p[8] = 0x74;   // 29.921 inHg
    p[9] = 0xC8, p[10] = 0x02;  // 71.2 °F
    p[11] = 45;
    p[12] = 0x85, p[13] = 0xFF;  // -12.3 °F
    p[14] = 7;
    p[15] = 5;
    p[16] = 0x5A, p[17] = 0x00;  // 90 degrees
    p[33] = 87;
    p[41] = 12;
    p[43] = 35;
    p[44] = 0xFF, p[45] = 0x7F;  // no solar sensor
    p[50] = 0xFF, p[51] = 0xFF;  // no day rain
    p[87] = 0x00, p[88] = 0x02;  // 512 -> 3.0 V
    p[95] = 0x0A, p[96] = 0x0D;
    const uint16_t crc = Crc16(p.data(), 97);
    p[97] = static_cast<uint8_t>(crc >> 8);
    p[98] = static_cast<uint8_t>(crc & 0xFF);
    return p;
}

TEST(ConsoleLoop, DecodesTheFieldsAndTheirMissingValues) {
    const Bytes p = HandMadeLoop();
    const auto c = DecodeLoop(p.data());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->packetType, 0);
    EXPECT_EQ(c->barometerTrend, -20);
    EXPECT_EQ(c->nextRecord, 308);
    EXPECT_DOUBLE_EQ(*c->barometer, 29.921);
    EXPECT_DOUBLE_EQ(*c->insideTemp, 71.2);
    EXPECT_EQ(c->insideHumidity, 45);
    EXPECT_DOUBLE_EQ(*c->outsideTemp, -12.3);
    EXPECT_DOUBLE_EQ(*c->windSpeed, 7);
    EXPECT_DOUBLE_EQ(*c->windAverage10, 5);
    EXPECT_EQ(c->windDirection, 90);
    EXPECT_EQ(c->outsideHumidity, 87);
    EXPECT_EQ(c->rainRateClicks, 12);
    EXPECT_DOUBLE_EQ(*c->uv, 3.5);
    EXPECT_FALSE(c->solar);
    EXPECT_FALSE(c->dayRainClicks);
    EXPECT_DOUBLE_EQ(*c->consoleBattery, 3.0);

    Bytes revA = p;
    revA[3] = 'P';
    const uint16_t crc = Crc16(revA.data(), 97);
    revA[97] = static_cast<uint8_t>(crc >> 8), revA[98] = static_cast<uint8_t>(crc & 0xFF);
    EXPECT_FALSE(DecodeLoop(revA.data())->barometerTrend);  // "LOOP": no trend
    for (size_t at : {0u, 4u, 95u, 96u, 50u}) {
        Bytes damaged = p;
        damaged[at] ^= 0x02;
        EXPECT_FALSE(DecodeLoop(damaged.data())) << at;
    }
}

TEST(ConsoleLoop, SimulatorPacketsDecodeToTheirFields) {
    LoopFields f;
    f.nextRecord = 2559;
    f.outsideTemp = -45;
    f.windDirection = 360;
    f.solar = 512;
    const auto loop = EncodeLoop(f);
    const auto decoded = DecodeLoop(loop.data());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->nextRecord, 2559);
    EXPECT_DOUBLE_EQ(*decoded->outsideTemp, -4.5);
    EXPECT_EQ(decoded->windDirection, 360);
    EXPECT_EQ(decoded->solar, 512);
    const auto loop2 = EncodeLoop2(f);
    const auto second = DecodeLoop(loop2.data());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->packetType, 1);
    EXPECT_FALSE(second->nextRecord);
    EXPECT_FALSE(second->dewPoint);  // low byte 0xFF: not computed
}

TEST(ConsoleMapping, ConvertsFieldsUnitsAndDashes) {
    const ConsoleRecord r = DistinctRecord();
    const wdat::ArchiveRecord a = ToArchiveRecord(r, 10, wdat::kCollector0_2mm, 1435);
    EXPECT_EQ(a.interval, 10);
    EXPECT_EQ(a.timeOfDay, 1435);
    EXPECT_EQ(a.outsideTemp, -123);
    EXPECT_EQ(a.insideTemp, 712);
    EXPECT_EQ(a.barometer, 29921);
    EXPECT_EQ(a.outsideHumidity, 870);
    EXPECT_EQ(a.insideHumidity, 450);
    EXPECT_EQ(a.rain, 0x2003);
    EXPECT_EQ(a.highRainRate, 250);
    EXPECT_EQ(a.averageWind, 60);
    EXPECT_EQ(a.highWind, 260);
    EXPECT_EQ(a.windDirection, 4);
    EXPECT_EQ(a.highWindDirection, 15);
    EXPECT_EQ(a.windSamples, 117);
    EXPECT_EQ(a.solar, 843);
    EXPECT_EQ(a.highSolar, 901);
    EXPECT_EQ(a.uv, 67);
    EXPECT_EQ(a.highUv, 71);
    EXPECT_EQ(a.forecast, 45);
    EXPECT_EQ(a.et, 12);
    EXPECT_EQ(a.leafTemps, (std::array<uint8_t, 4>{140, 141, 255, 255}));
    EXPECT_EQ(a.leafWetness, (std::array<uint8_t, 4>{7, 8, 255, 255}));
    EXPECT_EQ(a.soilTemps, (std::array<uint8_t, 6>{130, 131, 132, 133, 255, 255}));
    EXPECT_EQ(a.soilMoistures, (std::array<uint8_t, 6>{20, 21, 22, 23, 255, 255}));
    EXPECT_EQ(a.extraTemps, (std::array<uint8_t, 7>{162, 163, 164, 255, 255, 255, 255}));
    EXPECT_EQ(a.extraHumidities, (std::array<uint8_t, 7>{64, 65, 255, 255, 255, 255, 255}));

    // The console's dashes become the archive's "no data".
    const ConsoleRecord dashed;  // every field at its dash value
    const wdat::ArchiveRecord d = ToArchiveRecord(dashed, 5, wdat::kCollector0_254mm, 5);
    for (int16_t value : {d.outsideTemp, d.highOutsideTemp, d.lowOutsideTemp, d.insideTemp,
                          d.barometer, d.outsideHumidity, d.insideHumidity, d.averageWind, d.solar})
        EXPECT_EQ(value, wdat::kNoData16);
    EXPECT_EQ(d.windDirection, 255);
    EXPECT_EQ(d.uv, 255);
    ConsoleRecord noRain = r;
    noRain.rainClicks = 0xFFFF;
    EXPECT_EQ(ToArchiveRecord(noRain, 5, wdat::kCollector0_1mm, 5).rain, 0x6000);
    noRain.rainClicks = 5000;
    EXPECT_EQ(ToArchiveRecord(noRain, 5, wdat::kCollector0_1mm, 5).rain, 0x6FFF);

    struct Collector {
        uint8_t bits;
        uint16_t type;
    };
    for (const Collector& c : {Collector{0x00, 0x1000}, Collector{0x10, 0x2000},
                               Collector{0x20, 0x6000}, Collector{0x28, 0x6000}})
        EXPECT_EQ(CollectorOfSetupBits(c.bits), c.type) << int{c.bits};
}

TEST(ConsoleMapping, MidnightRecordsEndTheDayBefore) {
    struct Case {
        Stamp stamp;
        int year, month, day, timeOfDay;
    };
    const Case cases[] = {
        {{2024, 3, 1, 0, 0}, 2024, 2, 29, 1440},  // into February's file
        {{2025, 1, 1, 0, 0}, 2024, 12, 31, 1440},
        {{2024, 3, 1, 0, 5}, 2024, 3, 1, 5},
        {{2024, 3, 1, 23, 59}, 2024, 3, 1, 1439},
    };
    for (const Case& c : cases) {
        const Placement p = PlaceRecord(MinuteOf(c.stamp));
        EXPECT_EQ(p.year, c.year);
        EXPECT_EQ(p.month, c.month);
        EXPECT_EQ(p.day, c.day);
        EXPECT_EQ(p.timeOfDay, c.timeOfDay);
        EXPECT_EQ(MinuteOfPlacement(p.year, p.month, p.day, p.timeOfDay), MinuteOf(c.stamp));
    }
}

TEST(ConsoleAddress, ParsesSerialAndTcpSources) {
    std::string error;
    auto serial = ParseConsoleAddress("serial:/dev/ttyUSB0", &error);
    ASSERT_TRUE(serial);
    EXPECT_EQ(serial->kind, ConsoleAddress::kSerial);
    EXPECT_EQ(serial->device, "/dev/ttyUSB0");
    EXPECT_EQ(serial->baud, 19200);
    serial = ParseConsoleAddress("serial:/dev/serial/by-id/usb-x:9600", &error);
    ASSERT_TRUE(serial);
    EXPECT_EQ(serial->device, "/dev/serial/by-id/usb-x");
    EXPECT_EQ(serial->baud, 9600);

    auto tcp = ParseConsoleAddress("tcp:192.168.1.20", &error);
    ASSERT_TRUE(tcp);
    EXPECT_EQ(tcp->host, "192.168.1.20");
    EXPECT_EQ(tcp->port, 22222);
    tcp = ParseConsoleAddress("tcp:[::1]:2000", &error);
    ASSERT_TRUE(tcp);
    EXPECT_EQ(tcp->host, "::1");
    EXPECT_EQ(tcp->port, 2000);

    for (const char* bad : {"serial:/dev/ttyS0:14400", "serial:ttyS0", "serial:/dev/ttyS0:fast",
                            "tcp:", "tcp:host:0", "tcp:host:70000", "tcp:[::1", "/data/*.*"}) {
        error.clear();
        EXPECT_FALSE(ParseConsoleAddress(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    EXPECT_TRUE(IsConsoleAddress("tcp:x"));
    EXPECT_FALSE(IsConsoleAddress("/home/me/tcp:x"));
}

// A line whose far end follows a script: each step waits for the bytes the
// driver must send and then answers. Everything sent is kept.
class CScriptedLine : public CTransport {
  public:
    struct Step {
        Bytes expect;
        Bytes answer;
    };
    explicit CScriptedLine(std::vector<Step> steps) : m_steps(steps.begin(), steps.end()) {}

    void Write(const uint8_t* data, size_t size) override {
        m_sent.insert(m_sent.end(), data, data + size);
        m_pending.insert(m_pending.end(), data, data + size);
        while (!m_steps.empty() && m_pending.size() >= m_steps.front().expect.size()) {
            const Step& step = m_steps.front();
            if (!std::equal(step.expect.begin(), step.expect.end(), m_pending.begin()))
                throw CLinkError("unexpected bytes");
            m_pending.erase(m_pending.begin(),
                            m_pending.begin() + static_cast<long>(step.expect.size()));
            m_incoming.insert(m_incoming.end(), step.answer.begin(), step.answer.end());
            m_steps.pop_front();
        }
    }
    size_t Read(uint8_t* data, size_t size, std::chrono::milliseconds) override {
        size_t n = 0;
        while (n < size && !m_incoming.empty()) {
            data[n++] = m_incoming.front();
            m_incoming.pop_front();
        }
        return n;
    }
    int BitsPerSecond() const override { return 19200; }
    void Interrupt() override {}
    std::string Describe() const override { return "the scripted line"; }

    const Bytes& Sent() const { return m_sent; }
    bool Done() const { return m_steps.empty(); }

  private:
    std::deque<Step> m_steps;
    Bytes m_sent, m_pending;
    std::deque<uint8_t> m_incoming;
};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(ConsoleLinkBytes, SendsTheNotesCommandsByteForByte) {
    const auto time = EncodeTime({1998, 1, 28, 5, 17, 42});
    const auto newTime = EncodeTime({2003, 6, 4, 15, 27, 0});
    const Bytes lfcr = Of({0x0A, 0x0D});
    CScriptedLine line({
        {Of({0x0A}), lfcr},
        {Text("TEST\n"), Text("\n\rTEST\n\r")},
        {Text("VER\n"), Text("\n\rOK\n\rApr 24 2002\n\r")},
        {Text("NVER\n"), Text("\n\rOK\n\r1.90\n\r")},
        {Text("EEBRD 2D 01\n"), Of({0x06, 0x05, 0x50, 0xA5})},
        {Text("GETTIME\n"), Join({Of({0x06}), Bytes(time.begin(), time.end())})},
        {Text("SETTIME\n"), Of({0x06})},
        {Bytes(newTime.begin(), newTime.end()), Of({0x06})},
    });
    CConsoleLink link(line);
    link.Wake();
    EXPECT_TRUE(link.Test());
    EXPECT_EQ(link.FirmwareDate(), "Apr 24 2002");
    EXPECT_EQ(link.FirmwareVersion(), "1.90");
    EXPECT_EQ(link.ReadEeprom(0x2D, 1), Of({0x05}));
    EXPECT_EQ(link.GetTime(), (ConsoleTime{1998, 1, 28, 5, 17, 42}));
    link.SetTime({2003, 6, 4, 15, 27, 0});
    EXPECT_TRUE(line.Done());
    EXPECT_EQ(line.Sent(),
              Join({Of({0x0A}), Text("TEST\nVER\nNVER\nEEBRD 2D 01\nGETTIME\nSETTIME\n"),
                    Bytes(newTime.begin(), newTime.end())}));
}

TEST(ConsoleLinkBytes, DownloadsPagesWithAckNakAndTheStamp) {
    // Two pages from index 3: the first arrives damaged once, then whole.
    DumpPage first, second;
    first.sequence = 0;
    second.sequence = 1;
    for (size_t k = 0; k < kRecordsPerPage; ++k) {
        ConsoleRecord r = DistinctRecord();
        r.time = static_cast<uint16_t>(100 + k);
        first.slots[k] = EncodeRecord(r);
        r.time = static_cast<uint16_t>(200 + k);
        second.slots[k] = EncodeRecord(r);
    }
    const auto good = EncodePage(first);
    auto bad = good;
    bad[40] ^= 0x01;
    const auto page2 = EncodePage(second);
    const auto header = EncodeDumpHeader({2, 3});
    const auto stamp = StampBlock(Stamp{2003, 6, 6, 9, 30});
    CScriptedLine line({
        {Text("DMPAFT\n"), Of({0x06})},
        {Bytes(stamp.begin(), stamp.end()),
         Join({Of({0x06}), Bytes(header.begin(), header.end())})},
        {Of({0x06}), Bytes(bad.begin(), bad.end())},
        {Of({0x15}), Bytes(good.begin(), good.end())},
        {Of({0x06}), Bytes(page2.begin(), page2.end())},
    });
    CConsoleLink link(line);
    std::vector<uint16_t> times;
    const DumpStats stats = link.DumpAfter(Stamp{2003, 6, 6, 9, 30}, [&](const auto& slots) {
        for (const RecordBlock& slot : slots)
            times.push_back(DecodeRecord(slot.data()).time);
        return true;
    });
    EXPECT_TRUE(stats.complete);
    EXPECT_EQ(stats.pagesAnnounced, 2);
    EXPECT_EQ(stats.pagesReceived, 2);
    EXPECT_EQ(stats.pagesResent, 1);
    EXPECT_EQ(times, (std::vector<uint16_t>{103, 104, 200, 201, 202, 203, 204}));
    // DMPAFT LF, the stamp C6 06 A2 03 6D E2, ACK to start, 0x15 for the bad
    // page, ACK for the next, and nothing after the last page.
    EXPECT_EQ(line.Sent(), Join({Text("DMPAFT\n"), Of({0xC6, 0x06, 0xA2, 0x03, 0x6D, 0xE2}),
                                 Of({0x06, 0x15, 0x06})}));
}

TEST(ConsoleLinkBytes, EndsAnEmptyDownloadWithEscape) {
    const auto header = EncodeDumpHeader({0, 0});
    CScriptedLine line({
        {Text("DMPAFT\n"), Of({0x0A, 0x0D, 0x06})},  // a stray line end before the ACK
        {Bytes(6, 0), Join({Of({0x06}), Bytes(header.begin(), header.end())})},
    });
    CConsoleLink link(line);
    int pages = 0;
    const DumpStats stats = link.DumpAfter(std::nullopt, [&](const auto&) {
        ++pages;
        return true;
    });
    EXPECT_TRUE(stats.complete);
    EXPECT_EQ(pages, 0);
    EXPECT_EQ(line.Sent(), Join({Text("DMPAFT\n"), Bytes(6, 0), Of({0x1B})}));
}

}  // namespace
