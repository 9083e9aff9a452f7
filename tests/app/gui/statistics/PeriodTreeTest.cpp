// The statistics browser's reader of the period tree, on images written by
// the core's own database writer and on damaged copies of them.
#include "PeriodTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "PinnedTimeZone.h"
#include "StatsTestHost.h"
#include "TempDir.h"
#include "stats/StatsDatabase.h"

namespace {

// One node's figure block, which follows every record's header; the version takes 4 bytes and the
// whole history's header 20, so the first year starts at 4 + 20 + 5192 = 5216.
constexpr size_t kNodeBlock = 5192;
constexpr size_t kRootRecord = 4;
constexpr size_t kFirstYear = kRootRecord + 20 + kNodeBlock;

// Writes a 16-bit value low byte first; masking keeps negatives as two's complement, so -1 becomes
// 0xFF 0xFF.
void PutInt16(std::string& bytes, size_t at, int v) {
    bytes[at] = char(v & 0xFF);
    bytes[at + 1] = char((v >> 8) & 0xFF);
}

// Reads from a memory image through the stream overload, so damaged copies need no file.
bool Read(const std::string& bytes, periods::Node* root, std::string* error) {
    std::istringstream in(bytes);
    return periods::ReadTree(in, root, error);
}

// A compact picture of a tree: "Full(2008(12(31))2009(1(1)3(15,20)))".
std::string Shape(const periods::Node& node) {
    std::string text = periods::ItemText(node);
    if (node.children.empty())
        return text;
    // Day siblings are split by commas, other kinds run together, so months of 2009 read
    // "1(1)3(15,20)" and years "2008(...)2009(...)".
    text += "(";
    for (size_t i = 0; i < node.children.size(); ++i)
        text +=
            (i > 0 && node.children[i].kind == periods::kDay ? "," : "") + Shape(node.children[i]);
    return text + ")";
}

class PeriodTreeTest : public ::testing::Test {
  protected:
    // Days at the turn of a year and two days of one month, written by the
    // core's writer.
    std::string History() {
        // Two days across the turn of a year plus two days in one month cover a new year, a new
        // month and a second day in an existing month; each day gets samples at hours 0, 6, 12 and
        // 18 valued -4.5, 1.5, 7.5 and 13.5.
        const int dates[][3] = {{2008, 12, 31}, {2009, 1, 1}, {2009, 3, 15}, {2009, 3, 20}};
        for (const auto& d : dates) {
            for (int h = 0; h < 24; h += 6)
                host.samples.push_back(
                    {kOutdoorTemperature, LocalTime(d[0], d[1], d[2], h), float(h) - 4.5f});
        }
        // Each day is loaded into the host before its tree update, and the database is updated
        // only after all four, before encoding.
        for (const auto& d : dates) {
            host.LoadDay(d[0], d[1], d[2]);
            root.UpdateStatsTree(d[0], d[1], d[2]);
        }
        root.UpdateDatabase();
        return EncodeStatsDatabase(root);
    }

    // Pinning the zone keeps LocalTime from depending on the machine's zone; members build in
    // declaration order, so host exists before root takes its address.
    PinnedTimeZone zone{"Europe/Paris"};
    TestStatsHost host;
    CFullStats root{&host};
};

}  // namespace

TEST_F(PeriodTreeTest, TheCoresImageGivesEveryPeriodWithItsPositionAndFiles) {
    const std::string image = History();
    periods::Node tree;
    std::string error;
    ASSERT_TRUE(Read(image, &tree, &error)) << error;
    EXPECT_EQ(Shape(tree), "Full(2008(12(31))2009(1(1)3(15,20)))");

    // Each record where the layout puts it: the whole history after the
    // version, each child after its parent's header and node block.
    EXPECT_EQ(tree.position, kRootRecord);
    const periods::Node& y2008 = tree.children[0];
    // A year, like a month, has a 6-byte header: the tag, then its number at +2, then its child
    // count at +4.
    EXPECT_EQ(y2008.position, kFirstYear);
    // December follows 2008's header and block: 5216 + 6 + 5192 = 10414.
    EXPECT_EQ(y2008.children[0].position, kFirstYear + 6 + kNodeBlock);
    EXPECT_EQ(y2008.children[0].children[0].position, kFirstYear + 2 * (6 + kNodeBlock));
    const periods::Node& y2009 = tree.children[1];
    // 2009 follows all of 2008's records: its year and month records of 6 + 5192 bytes each and
    // its one day, whose record is 36 + 5192 bytes.
    EXPECT_EQ(y2009.position, kFirstYear + 2 * (6 + kNodeBlock) + 36 + kNodeBlock);
    const periods::Node& march = y2009.children[1];
    const periods::Node& day20 = march.children[1];
    // The last day's record ends exactly at the image's end, so the writer leaves nothing after
    // the tree.
    EXPECT_EQ(day20.position + 36 + kNodeBlock, image.size());
    EXPECT_EQ(day20.year, 2009);
    EXPECT_EQ(day20.month, 3);
    EXPECT_EQ(day20.day, 20);

    const struct {
        const periods::Node* node;
        const char* html;
        const char* noaa;
    } files[] = {
        {&tree, "Full.xml", ""},
        {&y2009, "2009/2009.xml", "2009/2009_NOAA.txt"},
        {&march, "2009/03/2009_03.xml", "2009/03/2009_03_NOAA.txt"},
        {&day20, "2009/03/2009_03_20.xml", ""},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(periods::ItemText(*f.node));
        EXPECT_EQ(periods::PageFile(*f.node, periods::kHtmlPage), f.html);
        EXPECT_EQ(periods::PageFile(*f.node, periods::kNoaaPage), f.noaa);
    }

    // The same from the file, and an empty history as the root alone.
    TempDir dir;
    // The same image written to disk tests the path overload of ReadTree.
    std::ofstream(dir.File("Database.bin"), std::ios::binary) << image;
    periods::Node fromFile;
    ASSERT_TRUE(periods::ReadTree(dir.File("Database.bin"), &fromFile, &error)) << error;
    EXPECT_EQ(Shape(fromFile), Shape(tree));
    CFullStats empty(&host);
    // An empty history encodes to the version and the root record only.
    ASSERT_TRUE(Read(EncodeStatsDatabase(empty), &tree, &error)) << error;
    EXPECT_EQ(Shape(tree), "Full");
    EXPECT_FALSE(periods::ReadTree(dir.File("none.bin"), &tree, &error));
}

TEST_F(PeriodTreeTest, DamagedImagesGiveNoTree) {
    const std::string good = History();
    periods::Node tree;
    std::string error;
    ASSERT_TRUE(Read(good, &tree, &error));
    const periods::Node& y2008 = tree.children[0];
    const periods::Node& december = y2008.children[0];
    const periods::Node& march = tree.children[1].children[1];
    // Offsets are taken from the good tree to aim each damage at a known header.
    const size_t dec = december.position, mar = march.position;
    const size_t day20 = march.children[1].position;

    using Damage = std::function<void(std::string&)>;
    const struct {
        const char* what;
        Damage damage;
    } cases[] = {
        {"empty file", [](std::string& b) { b.clear(); }},
        {"part of the version", [](std::string& b) { b.resize(3); }},
        {"the version alone", [](std::string& b) { b.resize(4); }},
        {"1.9 written as a double",
         [](std::string& b) {
             // The version is a 4-byte float; writing 1.9 as an 8-byte double in front of the rest
             // moves every later record four bytes on.
             double v = 1.9;
             std::string d(8, '\0');
             std::memcpy(d.data(), &v, 8);
             b = d + b.substr(4);
         }},
        {"the float after 1.9", [](std::string& b) { b[0] = char(0x34); }},
        {"cut inside the whole history's block", [](std::string& b) { b.resize(2000); }},
        {"cut after a year's header", [&](std::string& b) { b.resize(kFirstYear + 6); }},
        {"cut inside the last day's block", [](std::string& b) { b.resize(b.size() - 1); }},
        {"whole-history tag", [](std::string& b) { PutInt16(b, kRootRecord, 544); }},
        {"year tag", [](std::string& b) { PutInt16(b, kFirstYear, 528); }},
        {"month tag of a day", [&](std::string& b) { PutInt16(b, mar, 768); }},
        {"day tag", [&](std::string& b) { PutInt16(b, day20, 576); }},
        {"years announced beyond the file",
         [](std::string& b) { PutInt16(b, kRootRecord + 2, 32767); }},
        {"one month more than written", [&](std::string& b) { PutInt16(b, kFirstYear + 4, 2); }},
        {"one day more than written", [&](std::string& b) { PutInt16(b, mar + 4, 3); }},
        {"negative count", [](std::string& b) { PutInt16(b, kRootRecord + 2, -1); }},
        {"year 0", [](std::string& b) { PutInt16(b, kFirstYear + 2, 0); }},
        {"year -2009", [](std::string& b) { PutInt16(b, kFirstYear + 2, -2009); }},
        {"month 13", [&](std::string& b) { PutInt16(b, dec + 2, 13); }},
        {"month 0", [&](std::string& b) { PutInt16(b, mar + 2, 0); }},
        {"day 32", [&](std::string& b) { PutInt16(b, day20 + 2, 32); }},
        {"the same day twice", [&](std::string& b) { PutInt16(b, day20 + 2, 15); }},
        // The layout cannot nest deeper than a day: a year where a month
        // belongs is refused by its tag.
        {"a year inside a year", [&](std::string& b) { PutInt16(b, dec, 544); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.damage(bytes);
        periods::Node result;
        // Filling the result first shows that a failed read empties it rather than leaving old
        // children.
        result.children.resize(2);  // whatever it held before goes
        // Clearing the error first proves that the reader itself wrote the message.
        error.clear();
        EXPECT_FALSE(Read(bytes, &result, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(result.children.empty());
    }

    // Bytes after the tree and the figures inside the blocks are not the
    // reader's business.
    std::string longer = good + std::string(100, '\x7f');
    // Trailing bytes after the last record are accepted.
    EXPECT_TRUE(Read(longer, &tree, &error)) << error;
    std::string figures = good;
    // Overwriting the whole history's figure block with 0xFF still reads, so the reader skips the
    // figures.
    std::memset(figures.data() + kRootRecord + 20, 0xff, kNodeBlock);
    EXPECT_TRUE(Read(figures, &tree, &error)) << error;
}
