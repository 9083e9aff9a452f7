#include "stats/StatsGraphs.h"

#include <cstdint>
#include <cstdio>

#include "stats/StatsGraphPool.h"
#include "stats/StatsNode.h"
#include "stats/StatsText.h"

namespace stats {

namespace {

const char* KindName(int kind) {
    switch (kind) {
        case kStatsDay: return "day";
        case kStatsMonth: return "month";
        case kStatsYear: return "year";
        default: return "full";
    }
}

// The folder part of the node's file stem, with its separator ("2009/03/").
std::string FolderOf(const CBaseStats& node) {
    const std::string name = node.GetName();
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool CanRead(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

}  // namespace

std::string StatsGraphStylesheetName(int kind, int n) {
    return Format("graph-%s-%d.xml", KindName(kind), n);
}

std::string StatsGraphImageName(const CBaseStats& node, int n) {
    const int kind = node.Kind();
    if (kind == kStatsDay) {
        const auto& day = static_cast<const CDayStats&>(node);
        return FolderOf(node) + Format("graph-day-%d-%02d.png", n, day.Day());
    }
    return FolderOf(node) + Format("graph-%s-%d.jpg", KindName(kind), n);
}

int RenderStatsGraphs(CStatsGraphPool& pool, const CBaseStats& node, const std::string& folder) {
    const uint32_t start = static_cast<uint32_t>(node.PeriodStart());
    const uint32_t end = static_cast<uint32_t>(node.PeriodEnd());
    int handed = 0;
    for (int n = 1; n <= kMaxStatsGraphs; ++n) {
        const std::string stylesheet = folder + StatsGraphStylesheetName(node.Kind(), n);
        if (!CanRead(stylesheet))
            continue;
        pool.Render(stylesheet, start, end, folder + StatsGraphImageName(node, n), node.GetName());
        ++handed;
    }
    return handed;
}

}  // namespace stats
