/*
 * Reads the statistics database into a tree of periods and names the published file of each
 * period. ReadTree checks the leading version float, then ReadRecord walks the records depth first
 * through a Reader that compares each read with the bytes left and keeps only its first error.
 * Every Reader call after a failure returns false, so a chain of reads can be tested once at the
 * end. A record's tag must equal the kind its parent expects, its key must lie in range and differ
 * from its siblings' keys, and the figures after the keys are skipped by fixed sizes. ItemText and
 * PageFile turn a finished node into its tree label and its relative file path.
 */
#include "PeriodTree.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

namespace periods {

namespace {

// The version the file starts with: 1.9 as a 32-bit float.
constexpr float kVersion = 1.9f;

// What follows the headers: the node block of every record, and before it
// the whole history's two times and two reserved words, or a day's eight
// values.
constexpr uint64_t kNodeBlock = 176 + 57 * 88;
constexpr uint64_t kFullSkip = 16 + kNodeBlock;
constexpr uint64_t kDaySkip = 32 + kNodeBlock;
// The least a child record takes (header and node block): a count of
// children that the rest of the file cannot hold is a lie.
constexpr uint64_t kLeastYearOrMonth = 6 + kNodeBlock;
// Six bytes are the tag, key and count (two bytes each) of a year or month record; a day record
// has only tag and key, four bytes, and no count, as ReadRecord reads them.
constexpr uint64_t kLeastDay = 4 + kDaySkip;

// Formats an offset for the error texts, e.g. 4096 gives "0x1000"; the longest 64-bit value needs
// 18 characters plus the terminator, within the 24.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Little-endian fields of a seekable stream, each checked against the bytes
// left; the first failure is kept.
class Reader {
  public:
    // The size comes from seeking to the end and back. When the stream cannot seek, or tellg gives
    // -1, the reader fails at once, m_size stays 0, and every later call returns false.
    explicit Reader(std::istream& in) : m_in(in) {
        m_in.seekg(0, std::ios::end);
        const std::streamoff end = m_in.tellg();
        m_in.seekg(0, std::ios::beg);
        if (!m_in || end < 0)
            Fail("the file cannot be read");
        else
            m_size = static_cast<uint64_t>(end);
    }

    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    uint64_t Position() const { return m_position; }
    // Cannot wrap below zero: the position only advances by amounts already checked against
    // Left().
    uint64_t Left() const { return m_size - m_position; }

    void Fail(const std::string& reason) {
        if (m_error.empty())
            m_error = reason;
    }

    // The size is checked before reading, so a short file reports where it ends rather than a bare
    // stream error. The position advances only after a successful read.
    bool Bytes(unsigned char* out, uint64_t n) {
        if (Failed())
            return false;
        if (n > Left()) {
            Fail("the file ends early at " + Hex(m_size));
            return false;
        }
        m_in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
        if (!m_in) {
            Fail("the file cannot be read at " + Hex(m_position));
            return false;
        }
        m_position += n;
        return true;
    }

    // Two little-endian bytes read through int16_t, so 0xFFFF gives -1; this is how a negative
    // count reaches the check in ReadRecord.
    bool Int16(int* value) {
        unsigned char b[2];
        if (!Bytes(b, 2))
            return false;
        *value = static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
        return true;
    }

    // Builds the 32 bits from little-endian bytes whatever the host's byte order, then copies them
    // unchanged into the float.
    bool Float32(float* value) {
        unsigned char b[4];
        if (!Bytes(b, 4))
            return false;
        const uint32_t bits = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                              (uint32_t(b[3]) << 24);
        std::memcpy(value, &bits, sizeof *value);
        return true;
    }

    // Seeks instead of reading, so skipped figures cost no memory. The check against Left() comes
    // first, so the seek never goes past the end.
    bool Skip(uint64_t n) {
        if (Failed())
            return false;
        if (n > Left()) {
            Fail("the file ends early at " + Hex(m_size));
            return false;
        }
        m_position += n;
        m_in.seekg(static_cast<std::streamoff>(m_position), std::ios::beg);
        if (!m_in) {
            Fail("the file cannot be read at " + Hex(m_position));
            return false;
        }
        return true;
    }

  private:
    std::istream& m_in;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    std::string m_error;
};

// Full history to year to month to day. Day and unknown kinds give 0, but ReadRecord returns for a
// day before it asks.
int ChildKind(int kind) {
    switch (kind) {
        case kFull: return kYear;
        case kYear: return kMonth;
        case kMonth: return kDay;
        default: return 0;
    }
}

// Reads the record of `node`, whose kind is the one expected here, and its
// children. The depth is fixed by the kinds (four levels), so the recursion
// is bounded whatever the file says.
bool ReadRecord(Reader& in, Node& node) {
    // Taken before the tag is read, so Node::position and every message about this record point at
    // its tag.
    node.position = in.Position();
    int tag = 0;
    if (!in.Int16(&tag))
        return false;
    if (tag != node.kind) {
        in.Fail("the record at " + Hex(node.position) + " has tag " + std::to_string(tag) +
                " instead of " + std::to_string(node.kind));
        return false;
    }
    int key = 0;
    int count = 0;
    // Each kind reads its own header: the full history has a count only, a year or month has key
    // then count, a day has a key and no children.
    switch (node.kind) {
        case kFull:
            if (!in.Int16(&count) || !in.Skip(kFullSkip))
                return false;
            break;
        case kYear:
            if (!in.Int16(&key))
                return false;
            // A year needs only to be positive; it has no upper bound here.
            if (key < 1) {
                in.Fail("the year record at " + Hex(node.position) + " holds the year " +
                        std::to_string(key));
                return false;
            }
            node.year = key;
            if (!in.Int16(&count) || !in.Skip(kNodeBlock))
                return false;
            break;
        case kMonth:
            if (!in.Int16(&key))
                return false;
            if (key < 1 || key > 12) {
                in.Fail("the month record at " + Hex(node.position) + " holds the month " +
                        std::to_string(key));
                return false;
            }
            node.month = key;
            if (!in.Int16(&count) || !in.Skip(kNodeBlock))
                return false;
            break;
        case kDay:
            if (!in.Int16(&key))
                return false;
            if (key < 1 || key > 31) {
                in.Fail("the day record at " + Hex(node.position) + " holds the day " +
                        std::to_string(key));
                return false;
            }
            node.day = key;
            // Day records end here: nothing after them is read as children.
            return in.Skip(kDaySkip);
        default: return false;
    }
    // The count is checked before any memory is reserved. Example: a year record announcing 12
    // months needs 12 * kLeastYearOrMonth bytes left. Because Int16 caps the count at 32767, the
    // product cannot overflow 64 bits.
    const int childKind = ChildKind(node.kind);
    const uint64_t least = childKind == kDay ? kLeastDay : kLeastYearOrMonth;
    if (count < 0 || static_cast<uint64_t>(count) * least > in.Left()) {
        in.Fail("the record at " + Hex(node.position) + " announces " + std::to_string(count) +
                (count < 0 ? " children" : " children, more than the rest of the file holds"));
        return false;
    }
    node.children.reserve(static_cast<size_t>(count));
    std::set<int> keys;
    for (int i = 0; i < count; ++i) {
        Node child;
        // The child starts with the parent's date, so a day node carries its year and month too,
        // which PageFile needs to build its name.
        child.kind = childKind;
        child.year = node.year;
        child.month = node.month;
        child.day = node.day;
        if (!ReadRecord(in, child))
            return false;
        const int childKey = childKind == kYear    ? child.year
                             : childKind == kMonth ? child.month
                                                   : child.day;
        // Siblings must have distinct keys; a repeated year, month or day fails the whole read.
        // Their order is kept as read.
        if (!keys.insert(childKey).second) {
            in.Fail("the record at " + Hex(child.position) + " repeats the period " +
                    std::to_string(childKey));
            return false;
        }
        node.children.push_back(std::move(child));
    }
    return true;
}

}  // namespace

// The root is emptied first so that a failed read leaves it empty. The result of ReadRecord is not
// used: the reader's Failed() tells the outcome. The tree is moved into root only on success.
bool ReadTree(std::istream& in, Node* root, std::string* error) {
    *root = Node{};
    Reader reader(in);
    float version = 0;
    // When Float32 itself fails, the reader already holds the reason, and the version test is
    // skipped.
    if (reader.Float32(&version) && version != kVersion)
        reader.Fail("the file is not a statistics database of this version");
    Node tree;
    tree.kind = kFull;
    if (!reader.Failed())
        ReadRecord(reader, tree);
    if (reader.Failed()) {
        *error = reader.Error();
        return false;
    }
    *root = std::move(tree);
    return true;
}

bool ReadTree(const std::string& path, Node* root, std::string* error) {
    // Binary mode keeps the stream from translating line ends inside the records. A missing file
    // is reported here, before a Reader exists.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *root = Node{};
        *error = "there is no file " + path;
        return false;
    }
    return ReadTree(in, root, error);
}

std::string ItemText(const Node& node) {
    switch (node.kind) {
        case kFull: return "Full";
        case kYear: return std::to_string(node.year);
        case kMonth: return std::to_string(node.month);
        default: return std::to_string(node.day);
    }
}

// Examples: year 2024 on the HTML page gives "2024/2024.xml"; March 2024 on the NOAA page gives
// "2024/03/2024_03_NOAA.txt". The full history and days have no NOAA file, so their name stays
// empty, as does any unknown kind.
std::string PageFile(const Node& node, Page page) {
    char name[64] = "";
    const int y = node.year, m = node.month, d = node.day;
    switch (node.kind) {
        case kFull:
            if (page == kHtmlPage)
                std::snprintf(name, sizeof name, "Full.xml");
            break;
        case kYear:
            if (page == kHtmlPage)
                std::snprintf(name, sizeof name, "%d/%d.xml", y, y);
            else
                std::snprintf(name, sizeof name, "%d/%d_NOAA.txt", y, y);
            break;
        case kMonth:
            if (page == kHtmlPage)
                std::snprintf(name, sizeof name, "%d/%02d/%d_%02d.xml", y, m, y, m);
            else
                std::snprintf(name, sizeof name, "%d/%02d/%d_%02d_NOAA.txt", y, m, y, m);
            break;
        case kDay:
            if (page == kHtmlPage)
                std::snprintf(name, sizeof name, "%d/%02d/%d_%02d_%02d.xml", y, m, y, m, d);
            break;
        default: break;
    }
    return name;
}

}  // namespace periods
