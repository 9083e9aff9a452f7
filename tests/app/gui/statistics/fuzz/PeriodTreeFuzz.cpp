// Feeds arbitrary bytes to the statistics browser's period tree reader:
// every input must end in a tree or a failure with a reason, never in a
// crash, a hang or a huge allocation. A tree that was read must be one the
// file can hold: kinds in their order, keys in their ranges, each record
// after its parent and no two records at one place.
//
// Run with NB_TREE_FUZZ_SEEDS=folder, the program writes its seed files
// there and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "PeriodTree.h"

namespace {

constexpr size_t kBlock = 5192;

void Int16(std::string& out, int v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

// The layout with empty figures: a history of `years` years of `months`
// months of `days` days.
std::string Image(int years, int months, int days) {
    std::string out("\x33\x33\xF3\x3F", 4);
    Int16(out, 528);
    Int16(out, years);
    out.append(16 + kBlock, '\0');
    for (int y = 0; y < years; ++y) {
        Int16(out, 544);
        Int16(out, 2000 + y);
        Int16(out, months);
        out.append(kBlock, '\0');
        for (int m = 1; m <= months; ++m) {
            Int16(out, 576);
            Int16(out, m);
            Int16(out, days);
            out.append(kBlock, '\0');
            for (int d = 1; d <= days; ++d) {
                Int16(out, 768);
                Int16(out, d);
                out.append(32 + kBlock, '\0');
            }
        }
    }
    return out;
}

void WriteSeed(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::exit(1);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void Check(const periods::Node& node, uint64_t size, std::set<uint64_t>& positions) {
    if (node.position >= size || !positions.insert(node.position).second)
        std::abort();
    int childKind = 0;
    switch (node.kind) {
        case periods::kFull: childKind = periods::kYear; break;
        case periods::kYear:
            childKind = periods::kMonth;
            if (node.year < 1)
                std::abort();
            break;
        case periods::kMonth:
            childKind = periods::kDay;
            if (node.month < 1 || node.month > 12)
                std::abort();
            break;
        case periods::kDay:
            if (node.day < 1 || node.day > 31 || !node.children.empty())
                std::abort();
            break;
        default: std::abort();
    }
    (void)periods::ItemText(node);
    (void)periods::PageFile(node, periods::kHtmlPage);
    (void)periods::PageFile(node, periods::kNoaaPage);
    for (const periods::Node& child : node.children) {
        if (child.kind != childKind || child.position <= node.position)
            std::abort();
        Check(child, size, positions);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("NB_TREE_FUZZ_SEEDS")) {
        const std::string folder = seeds;
        WriteSeed(folder + "/empty-history", Image(0, 0, 0));
        WriteSeed(folder + "/one-day", Image(1, 1, 1));
        WriteSeed(folder + "/two-years", Image(2, 2, 2));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    periods::Node root;
    std::string error;
    if (periods::ReadTree(in, &root, &error)) {
        std::set<uint64_t> positions;
        Check(root, size, positions);
    } else if (error.empty() || !root.children.empty()) {
        std::abort();
    }
    return 0;
}
