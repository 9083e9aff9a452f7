// Feeds arbitrary bytes to the console reader's parsers: the first byte
// chooses what the rest is. Every input must end in a value or a clean
// failure (a null result, a CLinkError), never in a crash, a hang or a huge
// allocation; and what a parser accepts must survive its encoder unchanged.
//   0: a download page, a LOOP packet, a dump header and a time block
//   1: what a console answers during a download (the driver's page loop)
//   2: an archive file the reader appends to (load, write, load again)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "ArchiveFolder.h"
#include "ArchiveMapping.h"
#include "ConsoleLink.h"
#include "ConsoleProtocol.h"

namespace {

using namespace console;

// A line whose console says the fuzzer's bytes and then falls silent.
class CFuzzLine : public CTransport {
  public:
    CFuzzLine(const uint8_t* data, size_t size) : m_bytes(data, data + size) {}
    void Write(const uint8_t*, size_t size) override {
        m_written += size;
        if (m_written > 100000)
            throw CLinkError("the driver keeps talking");
    }
    size_t Read(uint8_t* data, size_t size, std::chrono::milliseconds) override {
        if (m_bytes.empty())
            throw CLinkError("silent");
        size_t n = 0;
        while (n < size && !m_bytes.empty()) {
            data[n++] = m_bytes.front();
            m_bytes.pop_front();
        }
        return n;
    }
    int BitsPerSecond() const override { return 19200; }
    void Interrupt() override {}
    std::string Describe() const override { return "fuzz"; }

  private:
    std::deque<uint8_t> m_bytes;
    size_t m_written = 0;
};

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void Blocks(const uint8_t* data, size_t size) {
    if (size >= kPageSize) {
        if (const auto page = DecodePage(data)) {
            const auto again = EncodePage(*page);
            Check(std::memcmp(again.data(), data, 261) == 0);
            for (const RecordBlock& slot : page->slots) {
                const ConsoleRecord record = DecodeRecord(slot.data());
                Check(EncodeRecord(record) == slot);
                if (ClassifySlot(record) != SlotKind::kRecord)
                    continue;
                const auto stamp = DecodeStamp(record.date, record.time);
                Check(stamp && DateStamp(*stamp) == record.date &&
                      TimeStamp(*stamp) == record.time);
                const Placement place = PlaceRecord(MinuteOf(*stamp));
                Check(place.timeOfDay >= 1 && place.timeOfDay <= 1440);
                Check(MinuteOfPlacement(place.year, place.month, place.day, place.timeOfDay) ==
                      MinuteOf(*stamp));
                const wdat::ArchiveRecord a =
                    ToArchiveRecord(record, 5, wdat::kCollector0_2mm, place.timeOfDay);
                Check((a.rain & 0xF000) == 0x2000);
            }
        }
    }
    if (size >= kLoopSize) {
        if (const auto loop = DecodeLoop(data)) {
            Check(!loop->outsideHumidity || *loop->outsideHumidity <= 100);
            Check(!loop->windDirection ||
                  (*loop->windDirection >= 1 && *loop->windDirection <= 360));
        }
    }
    if (size >= kDumpHeaderSize) {
        if (const auto header = DecodeDumpHeader(data)) {
            Check(header->pages <= kPagesInMemory + 1 && header->firstIndex < 5);
            const auto again = EncodeDumpHeader(*header);
            Check(std::memcmp(again.data(), data, kDumpHeaderSize) == 0);
        }
    }
    if (size >= kTimeBlockSize) {
        if (const auto time = DecodeTime(data)) {
            const auto again = EncodeTime(*time);
            Check(std::memcmp(again.data(), data, kTimeBlockSize) == 0);
        }
    }
}

void Download(const uint8_t* data, size_t size) {
    CFuzzLine line(data, size);
    CConsoleLink link(line);
    size_t slots = 0;
    try {
        const DumpStats stats = link.DumpAfter(Stamp{2024, 5, 10, 12, 0}, [&](const auto& page) {
            Check(page.size() >= 1 && page.size() <= kRecordsPerPage);
            slots += page.size();
            return true;
        });
        Check(stats.pagesReceived <= stats.pagesAnnounced);
        Check(slots <= static_cast<size_t>(stats.pagesReceived) * kRecordsPerPage);
    } catch (const CLinkError&) {
    }
}

void ArchiveFile(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    wdat::StoredMonth month;
    if (!LoadStoredMonth(bytes, &month))
        return;
    size_t records = 0;
    for (const auto& day : month)
        records += day ? day->records.size() + 2 : 0;
    Check(records <= bytes.size() / wdat::kRecordSize);
    // What is loaded is written back and loads to the same days.
    const std::vector<uint8_t> written = wdat::SerializeMonth(month);
    wdat::StoredMonth again;
    Check(LoadStoredMonth(written, &again));
    for (int day = 1; day <= wdat::kMaxDay; ++day) {
        Check(static_cast<bool>(month[day]) == static_cast<bool>(again[day]));
        if (month[day])
            Check(month[day]->records == again[day]->records);
    }
    Check(wdat::SerializeMonth(again) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
        case 0: Blocks(data + 1, size - 1); break;
        case 1: Download(data + 1, size - 1); break;
        case 2: ArchiveFile(data + 1, size - 1); break;
    }
    return 0;
}
