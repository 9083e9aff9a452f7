// The statistics database file: its exact layout, round trips, and the
// files it must refuse.
#include "stats/StatsDatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "CoreException.h"
#include "PinnedTimeZone.h"
#include "StatsTestHost.h"
#include "TempDir.h"

namespace {

// Offsets in a file of one year, one month and one day.
constexpr size_t kRootRecord = 4;
constexpr size_t kRootBlock = kRootRecord + 20;
constexpr size_t kYearRecord = kRootBlock + 5192;
constexpr size_t kMonthRecord = kYearRecord + 6 + 5192;
constexpr size_t kDayRecord = kMonthRecord + 6 + 5192;
constexpr size_t kDayBlock = kDayRecord + 36;
constexpr size_t kOneDayFileSize = kDayBlock + 5192;

int Int16At(const std::string& bytes, size_t at) {
    return int16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
}
uint32_t Uint32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
    return v;
}
float FloatAt(const std::string& bytes, size_t at) {
    const uint32_t bits = Uint32At(bytes, at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
void PutInt16(std::string& bytes, size_t at, int v) {
    bytes[at] = char(v & 0xFF);
    bytes[at + 1] = char((v >> 8) & 0xFF);
}

class StatsDatabaseTest : public ::testing::Test {
  protected:
    void Compute(int year, int month, int day) {
        host.LoadDay(year, month, day);
        root.UpdateStatsTree(year, month, day);
    }
    // Weather over the turn of a year and a day in spring.
    void BuildHistory() {
        const int dates[][3] = {{2008, 12, 31}, {2009, 1, 1}, {2009, 3, 15}};
        for (const auto& d : dates) {
            for (int h = 0; h < 24; h += 3) {
                const uint32_t t = LocalTime(d[0], d[1], d[2], h);
                host.samples.push_back({kOutdoorTemperature, t, float(h) - 4.5f});
                host.samples.push_back({kRelativePressure, t, 1010.0f + float(h) / 3});
                host.samples.push_back({kRelativeRainfall, t, h == 9 ? 1.2f : 0.0f});
                host.samples.push_back({kWindSpeed, t, float(h % 7)});
                host.samples.push_back({kWindDirection, t, float(h * 15)});
                host.samples.push_back({kSolarRadiation, t, h >= 9 && h <= 15 ? 250.0f : 0.0f});
            }
        }
        for (const auto& d : dates)
            Compute(d[0], d[1], d[2]);
        root.UpdateDatabase();
    }
    // The image of a tree holding the one day 15 March 2009.
    std::string OneDayImage() {
        host.samples = {{kOutdoorTemperature, LocalTime(2009, 3, 15, 14), 11.5f},
                        {kRelativeRainfall, LocalTime(2009, 3, 15, 15), 0.6f}};
        Compute(2009, 3, 15);
        root.UpdateDatabase();
        return EncodeStatsDatabase(root);
    }
    // The error code a decode of the bytes throws; 0 when it succeeds.
    int DecodeError(const std::string& bytes) {
        try {
            DecodeStatsDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                &host);
        } catch (const CCoreException& e) {
            EXPECT_EQ(e.GetMessage(), "Statistics database is corrupt or incompatible.");
            return e.GetCode();
        }
        return 0;
    }
    std::unique_ptr<CFullStats> Decode(const std::string& bytes) {
        return DecodeStatsDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   &host);
    }

    PinnedTimeZone zone{"Europe/Paris"};
    TestStatsHost host;
    CFullStats root{&host};
    TempDir dir;
};

TEST_F(StatsDatabaseTest, RoundTripIsByteExactAndRebuildsTheNodes) {
    BuildHistory();
    const std::string path = dir.File("Database.bin");
    ASSERT_TRUE(WriteStatsDatabase(path, root));
    const std::string written = ReadWholeFile(path);
    EXPECT_EQ(written, EncodeStatsDatabase(root));

    std::unique_ptr<CFullStats> read = ReadStatsDatabase(path, &host);
    ASSERT_TRUE(read);
    EXPECT_EQ(EncodeStatsDatabase(*read), written);

    EXPECT_EQ(read->FirstRecordTime(), root.FirstRecordTime());
    EXPECT_EQ(read->LastRecordTime(), LocalTime(2009, 3, 15, 21));
    EXPECT_EQ(read->GetChildren().size(), 2u);
    const CDayStats* day = read->FindDay(2009, 1, 1);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->GetName(), "2009/01/2009_01_01");
    EXPECT_EQ(day->KeyTime(), int32_t(LocalTime(2009, 1, 1)));
    EXPECT_EQ(day->PeriodEnd(), int32_t(LocalTime(2009, 1, 2)));
    EXPECT_EQ(day->Host(), &host);
    EXPECT_EQ(read->FindMonth(2009, 3)->KeyTime(), int32_t(LocalTime(2009, 2, 28)));
    // Every node read is clean.
    EXPECT_FALSE(read->IsDirty());
    EXPECT_FALSE(read->FindYear(2008)->IsDirty());
    EXPECT_FALSE(read->FindMonth(2009, 1)->IsDirty());
    EXPECT_FALSE(day->IsDirty());
    // The figures came back, the previous day's TX among them.
    const CDayStats* before = read->FindDay(2008, 12, 31);
    EXPECT_FLOAT_EQ(before->Extras()->tx, 16.5f);
    EXPECT_EQ(read->Figures().probes[kOutdoorTemperature].count,
              root.Figures().probes[kOutdoorTemperature].count);
    EXPECT_NEAR(read->Figures().probes[kRelativeRainfall].cumul, 3.6, 1e-5);

    // Writing again replaces the file, and leaves nothing else in the folder.
    ASSERT_TRUE(WriteStatsDatabase(path, *read));
    EXPECT_EQ(ReadWholeFile(path), written);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(StatsDatabaseTest, LayoutOfAOneDayFile) {
    const std::string bytes = OneDayImage();
    ASSERT_EQ(bytes.size(), kOneDayFileSize);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x33\x33\xF3\x3F", 4));

    EXPECT_EQ(Int16At(bytes, kRootRecord), 528);
    EXPECT_EQ(Int16At(bytes, kRootRecord + 2), 1);  // years
    EXPECT_EQ(Uint32At(bytes, kRootRecord + 4), LocalTime(2009, 3, 15, 14));
    EXPECT_EQ(Uint32At(bytes, kRootRecord + 8), LocalTime(2009, 3, 15, 15));
    EXPECT_EQ(Uint32At(bytes, kRootRecord + 12), 0u);
    EXPECT_EQ(Uint32At(bytes, kRootRecord + 16), 0u);

    EXPECT_EQ(Int16At(bytes, kYearRecord), 544);
    EXPECT_EQ(Int16At(bytes, kYearRecord + 2), 2009);
    EXPECT_EQ(Int16At(bytes, kYearRecord + 4), 1);
    EXPECT_EQ(Int16At(bytes, kMonthRecord), 576);
    EXPECT_EQ(Int16At(bytes, kMonthRecord + 2), 3);
    EXPECT_EQ(Int16At(bytes, kMonthRecord + 4), 1);
    EXPECT_EQ(Int16At(bytes, kDayRecord), 768);
    EXPECT_EQ(Int16At(bytes, kDayRecord + 2), 15);

    // The day's own fields: TN, TX, their mean, the four windows, the night.
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayRecord + 4), 11.5f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayRecord + 8), kNoValue);  // 14 h is after 6 h
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayRecord + 12), kNoValue);
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayRecord + 16), kUnsetLow);
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayRecord + 20), 11.5f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayRecord + 24), kUnsetHigh);
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayRecord + 28), 11.5f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayRecord + 32), kUnsetLow);

    // The day's summary.
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayBlock + 0), 0.6f);  // total rainfall
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayBlock + 4), 0.6f);  // max daily rainfall
    EXPECT_EQ(Uint32At(bytes, kDayBlock + 8), LocalTime(2009, 3, 15));
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayBlock + 56), 11.5f);  // TN
    EXPECT_EQ(Uint32At(bytes, kDayBlock + 60), LocalTime(2009, 3, 15));
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayBlock + 64), 11.5f);     // t-min-mean
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayBlock + 68), kNoValue);  // TX
    EXPECT_FLOAT_EQ(FloatAt(bytes, kDayBlock + 76), 11.5f);     // t-max-mean
    EXPECT_EQ(bytes.substr(kDayBlock + 92, 12), std::string(12, '\0'));

    // The outdoor temperature entry of the day.
    const size_t entry = kDayBlock + 176 + 5 * 88;
    EXPECT_EQ(Uint32At(bytes, entry + 0), 1u);
    EXPECT_FLOAT_EQ(FloatAt(bytes, entry + 4), 11.5f);  // min
    EXPECT_EQ(Uint32At(bytes, entry + 12), LocalTime(2009, 3, 15, 14));
    EXPECT_FLOAT_EQ(FloatAt(bytes, entry + 28), kUnsetHigh);  // no variation yet
    EXPECT_FLOAT_EQ(FloatAt(bytes, entry + 60), 11.5f);       // mean
    EXPECT_EQ(Uint32At(bytes, entry + 72), 1u);               // count
    EXPECT_EQ(Uint32At(bytes, entry + 76), 0u);
    // The relative rainfall entry's cumul, a double.
    const size_t rain = kDayBlock + 176 + 3 * 88;
    double cumul;
    const uint64_t bits = Uint32At(bytes, rain + 80) | (uint64_t(Uint32At(bytes, rain + 84)) << 32);
    std::memcpy(&cumul, &bits, sizeof cumul);
    EXPECT_DOUBLE_EQ(cumul, double(0.6f));
}

TEST_F(StatsDatabaseTest, EmptyHistoryLoads) {
    root.SetFirstRecordTime(1000);
    root.SetLastRecordTime(2000);
    const std::string bytes = EncodeStatsDatabase(root);
    ASSERT_EQ(bytes.size(), kYearRecord);
    const std::string path = dir.File("Database.bin");
    ASSERT_TRUE(WriteStatsDatabase(path, root));
    std::unique_ptr<CFullStats> read = ReadStatsDatabase(path, &host);
    EXPECT_TRUE(read->GetChildren().empty());
    EXPECT_EQ(read->FirstRecordTime(), 1000u);
    EXPECT_EQ(read->LastRecordTime(), 2000u);
    EXPECT_EQ(read->Figures().summary.tn, kUnsetLow);
}

TEST_F(StatsDatabaseTest, OnlyVersionOnePointNineIsAccepted) {
    const std::string body = EncodeStatsDatabase(root).substr(4);
    const std::string versions[] = {
        std::string("\x66\x66\x66\x66\x66\x66\xFE\x3F", 8),  // 1.9 as a double
        std::string("\x66\x66\xE6\x3F", 4),                  // 1.8
        std::string("\x00\x00\x00\x40", 4),                  // 2.0
        std::string("\x34\x33\xF3\x3F", 4),                  // the float after 1.9
        std::string("\x3F\xF3\x33\x33", 4),                  // 1.9 big-endian
    };
    for (const std::string& version : versions)
        EXPECT_EQ(DecodeError(version + body), kErrorDatabaseCorrupt);
    EXPECT_EQ(DecodeError(std::string("\x33\x33\xF3\x3F", 4) + body), 0);
}

TEST_F(StatsDatabaseTest, DayIsKeyedByItsStoredNumber) {
    std::string bytes = OneDayImage();
    PutInt16(bytes, kDayRecord + 2, 20);
    std::unique_ptr<CFullStats> read = Decode(bytes);
    EXPECT_EQ(read->FindDay(2009, 3, 15), nullptr);
    const CDayStats* day = read->FindDay(2009, 3, 20);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->Day(), 20);
    EXPECT_EQ(day->KeyTime(), int32_t(LocalTime(2009, 3, 20)));
    EXPECT_FLOAT_EQ(day->Extras()->tn, 11.5f);
}

TEST_F(StatsDatabaseTest, ReservedBytesMayHoldAnything) {
    const std::string clean = OneDayImage();
    std::string bytes = clean;
    for (size_t block : {kRootBlock, kYearRecord + 6, kMonthRecord + 6, kDayBlock}) {
        for (size_t i = 0; i < 12; ++i)
            bytes[block + 92 + i] = char(0xAB);
        for (int p = 0; p < kProbeCount; ++p) {
            for (size_t i = 0; i < 4; ++i)
                bytes[block + 176 + size_t(p) * 88 + 76 + i] = char(0xCD);
        }
    }
    for (size_t i = 0; i < 8; ++i)
        bytes[kRootRecord + 12 + i] = char(0xEF);
    std::unique_ptr<CFullStats> read = Decode(bytes);
    EXPECT_EQ(EncodeStatsDatabase(*read), clean);
}

TEST_F(StatsDatabaseTest, CorruptFilesAreRefused) {
    const std::string good = OneDayImage();
    using Edit = std::function<void(std::string&)>;
    struct Case {
        const char* what;
        Edit edit;
    };
    const Case cases[] = {
        {"root tag", [](std::string& b) { PutInt16(b, kRootRecord, 544); }},
        {"year tag", [](std::string& b) { PutInt16(b, kYearRecord, 576); }},
        {"month tag", [](std::string& b) { PutInt16(b, kMonthRecord, 768); }},
        {"day tag", [](std::string& b) { PutInt16(b, kDayRecord, 0); }},
        {"years beyond the file", [](std::string& b) { PutInt16(b, kRootRecord + 2, 2); }},
        {"a huge year count", [](std::string& b) { PutInt16(b, kRootRecord + 2, 0x7FFF); }},
        {"a negative year count", [](std::string& b) { PutInt16(b, kRootRecord + 2, -1); }},
        {"months beyond the file", [](std::string& b) { PutInt16(b, kYearRecord + 4, 3); }},
        {"days beyond the file", [](std::string& b) { PutInt16(b, kMonthRecord + 4, 2); }},
        {"a negative day count", [](std::string& b) { PutInt16(b, kMonthRecord + 4, -2); }},
        {"fewer years than records", [](std::string& b) { PutInt16(b, kRootRecord + 2, 0); }},
        {"fewer days than records", [](std::string& b) { PutInt16(b, kMonthRecord + 4, 0); }},
        {"month 13", [](std::string& b) { PutInt16(b, kMonthRecord + 2, 13); }},
        {"month 0", [](std::string& b) { PutInt16(b, kMonthRecord + 2, 0); }},
        {"day 32", [](std::string& b) { PutInt16(b, kDayRecord + 2, 32); }},
        {"day 0", [](std::string& b) { PutInt16(b, kDayRecord + 2, 0); }},
        {"year 0", [](std::string& b) { PutInt16(b, kYearRecord + 2, 0); }},
        {"a byte after the tree", [](std::string& b) { b.push_back('\0'); }},
        {"empty", [](std::string& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.edit(bytes);
        EXPECT_EQ(DecodeError(bytes), kErrorDatabaseCorrupt);
    }

    // The same day twice under one month.
    std::string twice = good;
    PutInt16(twice, kMonthRecord + 4, 2);
    twice += good.substr(kDayRecord);
    EXPECT_EQ(DecodeError(twice), kErrorDatabaseCorrupt);
    PutInt16(twice, twice.size() - 5192 - 36 + 2, 16);
    EXPECT_EQ(DecodeError(twice), 0);

    // Every cut of the file, in headers and inside node blocks.
    for (size_t size = 0; size < good.size(); size += size < 64 ? 1 : 97) {
        SCOPED_TRACE(size);
        EXPECT_EQ(DecodeError(good.substr(0, size)), kErrorDatabaseCorrupt);
    }
    EXPECT_EQ(DecodeError(good.substr(0, good.size() - 1)), kErrorDatabaseCorrupt);
}

TEST_F(StatsDatabaseTest, MissingFileAndUnwritableFolder) {
    try {
        ReadStatsDatabase(dir.File("Database.bin"), &host);
        FAIL() << "a missing file was read";
    } catch (const CCoreException& e) {
        // The same code as a damaged file (both are rebuilt), but a log
        // that says what happened: nothing is damaged.
        EXPECT_EQ(e.GetCode(), kErrorDatabaseCorrupt);
        EXPECT_EQ(e.GetMessage(), "The statistics database " + dir.File("Database.bin") +
                                      " does not exist yet: a statistics update builds it.");
    }
    EXPECT_FALSE(WriteStatsDatabase(dir.File("missing/Database.bin"), root));

    // A target that cannot be replaced (here a folder) fails the write, and
    // the temporary file does not stay behind.
    const std::string blocked = dir.File("Database.bin");
    std::filesystem::create_directory(blocked);
    EXPECT_FALSE(WriteStatsDatabase(blocked, root));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

}  // namespace
