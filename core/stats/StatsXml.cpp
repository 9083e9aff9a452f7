#include "stats/StatsXml.h"

#include <cstdint>

#include "Units.h"
#include "stats/StatsNode.h"
#include "stats/StatsText.h"

namespace stats {

namespace {

// XSL stylesheets sit at the root of the output folder; the files of a year
// are one folder down, those of a month and a day two.
const char* StylesheetOf(int kind) {
    switch (kind) {
        case kStatsDay: return "./../../day.xsl";
        case kStatsMonth: return "./../../month.xsl";
        case kStatsYear: return "./../year.xsl";
        default: return "./full.xsl";
    }
}

const char* const kSectorKeys[kWindSectors] = {"n", "nne", "ne", "ene", "e", "ese", "se", "sse",
                                               "s", "ssw", "sw", "wsw", "w", "wnw", "nw", "nnw"};

class CXmlWriter {
  public:
    CXmlWriter(const CBaseStats& node, uint32_t units, int indent)
        : m_node(node), m_units(units), m_tabs(static_cast<size_t>(indent), '\t') {}

    // <name value="text"/>
    void Value(const char* name, const std::string& text) {
        m_out += m_tabs + "<" + name + " value=\"" + text + "\"/>\n";
    }
    // A count, with the comment that names the element it repeats.
    void Count(const char* name, int32_t count, const char* sameAs = nullptr) {
        m_out += m_tabs + "<" + name + " value=\"" + std::to_string(count) + "\"/>";
        if (sameAs != nullptr)
            m_out += std::string("<!-- Same as ") + sameAs + " -->";
        m_out += "\n";
    }
    // <name a="x" b="y"/>: summary elements with several attributes.
    void Attributes(const char* name,
                    std::initializer_list<std::pair<const char*, std::string>> attributes) {
        m_out += m_tabs + "<" + name;
        for (const auto& [key, text] : attributes)
            m_out += std::string(" ") + key + "=\"" + text + "\"";
        m_out += "/>\n";
    }

    std::string Temperature(float value) const {
        return FormatValue(m_units, value, kUnitTemperature, -1, true, false);
    }
    std::string Rainfall(float value) const {
        return FormatValue(m_units, value, kUnitRainfall, -1, true, false);
    }
    std::string DateText(int32_t t) const { return LocalTimeText(m_node.DateFormat(), t); }

    void Summary();
    void Probe(int probe, const ProbeStats& stats);

    std::string Take() { return std::move(m_out); }

  private:
    const CBaseStats& m_node;
    uint32_t m_units;
    std::string m_tabs;
    std::string m_out;
};

void CXmlWriter::Summary() {
    const PeriodSummary& s = m_node.Figures().summary;
    Value("total-rainfall", Rainfall(s.totalRainfall));
    if (m_node.Kind() != kStatsDay) {
        Attributes("max-rainfall", {{"day", Rainfall(s.maxDailyRainfall)},
                                    {"day-date", std::to_string(s.maxDailyRainfallDay)},
                                    {"day-date-text", DateText(s.maxDailyRainfallDay)}});
        Count("nb-days-of-rainfall", s.daysOfRainfall);
        Count("nb-days-of-freeze", s.daysOfFreeze);
        Count("nb-days-of-0-freeze", s.daysOfFreeze, "nb-days-of-freeze");
        Count("nb-days-of-5-freeze", s.daysOf5Freeze);
        Count("nb-days-of-10-freeze", s.daysOf10Freeze);
        Count("nb-days-of-heat", s.daysOf30Heat);
        Count("nb-days-of-25-heat", s.daysOf25Heat);
        Count("nb-days-of-30-heat", s.daysOf30Heat, "nb-days-of-heat");
        Count("nb-days-of-35-heat", s.daysOf35Heat);
        Attributes("tn", {{"min", Temperature(s.tn)},
                          {"min-date", std::to_string(s.tnTime)},
                          {"min-date-text", DateText(s.tnTime)}});
        Value("t-min-mean", Temperature(s.tMinMean));
        Attributes("tx", {{"max", Temperature(s.tx)},
                          {"max-date", std::to_string(s.txTime)},
                          {"max-date-text", DateText(s.txTime)}});
        Value("t-max-mean", Temperature(s.tMaxMean));
        Count("nb-days-of-30-heat-index", s.daysOf30HeatIndex);
        Count("nb-days-of-35-heat-index", s.daysOf35HeatIndex);
        Count("nb-days-of-sunshine", s.daysOfSunshine);
        Count("nb-tropical-nights", s.tropicalNights);
        Count("nb-days-of-wind", s.daysOfWind);
    }
    Value("nb-hours-of-sunshine", Format("%.1f", double(s.sunshineHours)));
    Value("total-solar-energy", Format("%.0f", double(s.solarEnergy) / 1000));
    Value("heat-degree-days", Format("%.1f", double(s.heatingDegreeDays)));
    Value("cool-degree-days", Format("%.1f", double(s.coolingDegreeDays)));

    // Shares of the counted directions; a period without any direction
    // shows 0.0 everywhere rather than dividing by zero.
    uint64_t total = 0;
    for (uint32_t count : s.windDirections)
        total += count;
    m_out += m_tabs + "<wind-direction-distribution";
    for (int k = 0; k < kWindSectors; ++k) {
        const double share =
            total == 0 ? 0.0 : double(s.windDirections[k]) / (double(total) / 100.0);
        m_out += Format(" %s=\"%.1f\"", kSectorKeys[k], share);
    }
    m_out += "/>\n";
}

void CXmlWriter::Probe(int probe, const ProbeStats& p) {
    const uint32_t caps = GetProbeCapabilities(probe);
    const bool day = m_node.Kind() == kStatsDay;
    const char* timeFormat = m_node.DateTimeFormat();
    std::string line = m_tabs + "<" + GetProbeInfo(probe).key + " ";
    auto attribute = [&line](const char* name, const std::string& text) {
        line += std::string(name) + "=\"" + text + "\" ";
    };
    auto value = [&](float v, bool withSign) {
        return FormatValue(m_units, v, kUnitNoKind, probe, false, withSign);
    };
    auto dated = [&](const char* name, float v, int32_t t, bool withSign) {
        attribute(name, value(v, withSign));
        attribute((std::string(name) + "-date").c_str(), std::to_string(t));
        attribute((std::string(name) + "-date-text").c_str(), LocalTimeText(timeFormat, t));
    };

    if (probe == kWindDirection) {
        // Only the vector mean, as a compass text.
        if (p.count != 0)
            attribute("mean", CompassText(p.mean));
        else
            attribute("mean", "NA");
        m_out += line + "/>\n";
        return;
    }
    if (caps & kCapMax) {
        attribute("max", value(p.max, false));
        if (!day)
            attribute("minmax", value(p.minmax, false));
        attribute("max-date", std::to_string(p.maxTime));
        attribute("max-date-text", LocalTimeText(timeFormat, p.maxTime));
        attribute("min", value(p.min, false));
        if (!day)
            attribute("maxmin", value(p.maxmin, false));
        attribute("min-date", std::to_string(p.minTime));
        attribute("min-date-text", LocalTimeText(timeFormat, p.minTime));
    }
    if (caps & kCapVariation) {
        dated("max-pos-var", p.maxPosVar, p.maxPosVarTime, true);
        dated("max-neg-var", p.maxNegVar, p.maxNegVarTime, false);
    }
    if (caps & kCapRate) {
        dated("max-pos-rate", p.maxPosRate, p.maxPosRateTime, true);
        dated("max-neg-rate", p.maxNegRate, p.maxNegRateTime, false);
    }
    if (caps & kCapMean)
        attribute("mean", p.count != 0 ? value(p.mean, false) : std::string("NA"));
    m_out += line + "/>\n";
}

std::string TwoDigits(int n) {
    return Format("%02d", n);
}

}  // namespace

int StatsDaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // Every fourth year is a leap year here, as in the statistics series.
    return month == 2 && year % 4 == 0 ? 29 : kDays[month - 1];
}

std::string BuildStatsXmlContent(const CBaseStats& node, uint32_t units, int indent) {
    CXmlWriter writer(node, units, indent);
    writer.Summary();
    const NodeFigures& figures = node.Figures();
    for (int p = 0; p < kProbeCount; ++p) {
        if (figures.probes[p].hasData)
            writer.Probe(p, figures.probes[p]);
    }
    return writer.Take();
}

std::string BuildStatsXml(const CBaseStats& node, uint32_t units) {
    std::string out = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n";
    out += std::string("<?xml-stylesheet href=\"") + StylesheetOf(node.Kind()) +
           "\" type=\"text/xsl\"?>\n";
    switch (node.Kind()) {
        case kStatsYear: {
            const auto& year = static_cast<const CYearStats&>(node);
            out += "<statistics year=\"" + std::to_string(year.Year()) + "\">\n\t<map";
            for (int m = 1; m <= 12; ++m) {
                out +=
                    " month-" + TwoDigits(m) + (node.FindChild(m) != nullptr ? "=\"1\"" : "=\"0\"");
            }
            out += "/>\n";
            break;
        }
        case kStatsMonth: {
            const auto& month = static_cast<const CMonthStats&>(node);
            out += "<statistics year=\"" + std::to_string(month.Year()) + "\" month=\"" +
                   TwoDigits(month.Month()) + "\" str-month=\"" +
                   LocalDateText("%B", month.Year(), month.Month(), 1) + "\">\n\t<map";
            const int days = StatsDaysInMonth(month.Year(), month.Month());
            for (int d = 1; d <= days; ++d) {
                out +=
                    " day-" + TwoDigits(d) + (node.FindChild(d) != nullptr ? "=\"1\"" : "=\"0\"");
            }
            out += "/>\n";
            break;
        }
        case kStatsDay: {
            const auto& day = static_cast<const CDayStats&>(node);
            out += "<statistics year=\"" + std::to_string(day.Year()) + "\" month=\"" +
                   TwoDigits(day.Month()) + "\" str-month=\"" +
                   LocalDateText("%B", day.Year(), day.Month(), day.Day()) + "\" day=\"" +
                   TwoDigits(day.Day()) + "\" str-day=\"" +
                   LocalDateText("%A", day.Year(), day.Month(), day.Day()) + "\">\n";
            const DayExtras* extras = day.Extras();
            const std::string tn =
                FormatValue(units, extras->tn, kUnitTemperature, -1, true, false);
            const std::string tx =
                FormatValue(units, extras->tx, kUnitTemperature, -1, true, false);
            out += "\t<tn value=\"" + tn + "\"/>\n";
            out += "\t<tx value=\"" + tx + "\"/>\n";
            break;
        }
        default: out += "<statistics>\n"; break;
    }
    out += BuildStatsXmlContent(node, units, 1);
    out += "</statistics>\n";
    return out;
}

}  // namespace stats
