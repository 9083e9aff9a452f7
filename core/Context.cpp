#include "Context.h"

#include <algorithm>
#include <cstring>

#include "Core.h"
#include "OperationTrace.h"
#include "PluginInterface.h"
#include "RecordExport.h"
#include "TraceLog.h"
#include "ValuePointer.h"
#include "astro/SunTimes.h"
#include "platform/Clock.h"

namespace {

// How long a condition declared by the user stands for the computed one.
constexpr uint32_t kManualConditionValidity = 14400;

int SlotIndexOf(int selector) {
    switch (selector) {
        case 0x0000: return 0;
        case 0x1000: return 1;
        case 0x2000: return 2;
        default: return -1;
    }
}

}  // namespace

CContext::CContext(CCore* core, int id) : m_core(core), m_id(id) {
    for (int p = 0; p < kProbeCount; ++p) {
        const ProbeInfo& info = GetProbeInfo(p);
        m_calibration[p].maximum = info.validMax;
        m_calibration[p].minimum = info.validMin;
        m_calibration[p].replacement = info.replacement;
    }
}

CContext::CContext(const CContext& source, int id)
    : m_core(source.m_core),
      m_id(id),
      m_sourceId(source.m_id),
      m_weather(source.m_weather),
      m_country(source.m_country),
      m_station(source.m_station),
      m_sources{source.m_sources[0], source.m_sources[1], source.m_sources[2]},
      m_altitude(source.m_altitude),
      m_longitude(source.m_longitude),
      m_latitude(source.m_latitude),
      m_timeZone(source.m_timeZone),
      m_units(source.m_units),
      m_variationWindow(source.m_variationWindow),
      m_humidexRestricted(source.m_humidexRestricted),
      m_windChillRestricted(source.m_windChillRestricted),
      m_solarThreshold(source.m_solarThreshold),
      m_sunshinePercent(source.m_sunshinePercent),
      m_userData(source.m_userData),
      m_moonImageFolder(source.m_moonImageFolder),
      m_manualCondition(source.m_manualCondition),
      m_manualConditionTime(source.m_manualConditionTime),
      m_period(source.m_period),
      m_periodType(source.m_periodType),
      m_rangeFilter(source.m_rangeFilter),
      m_solarEstimate(source.m_solarEstimate),
      m_windyThreshold(source.m_windyThreshold),
      m_refreshRate(source.m_refreshRate),
      m_statsContext(source.m_statsContext) {
    std::copy(std::begin(source.m_calibration), std::end(source.m_calibration), m_calibration);
}

CContext::~CContext() = default;

CTraceLog* CContext::GetTraceLog() const {
    return m_core->GetTraceLog();
}

int CContext::Process(int /*command*/) {
    COperationTrace trace(GetTraceLog(), "CContext::Process");
    m_recordsLoaded = false;
    trace.Return();
    return 1;
}

CContext::DeferredWork CContext::ProcessInSteps(int command) {
    Process(command);
    return {};
}

void CContext::MarkBusy() {
    std::lock_guard<std::mutex> lock(m_busyLock);
    m_busy = true;
}

void CContext::MarkIdle() {
    {
        std::lock_guard<std::mutex> lock(m_busyLock);
        m_busy = false;
    }
    m_idle.notify_all();
}

bool CContext::IsBusy() {
    std::lock_guard<std::mutex> lock(m_busyLock);
    return m_busy;
}

void CContext::WaitIdle() {
    std::unique_lock<std::mutex> lock(m_busyLock);
    m_idle.wait(lock, [this] { return !m_busy; });
}

std::string* CContext::TextSetting(int command) {
    switch (CommandOf(command)) {
        case kCmdCountry: return &m_country;
        case kCmdStation: return &m_station;
        case kCmdMoonImageFolder: return &m_moonImageFolder;
        case kCmdExportProbes: return &m_exportProbes;
        case kCmdSource: {
            const int slot = SlotIndexOf(SelectorOf(command));
            return slot < 0 ? nullptr : &m_sources[slot];
        }
        default: return nullptr;
    }
}

int CContext::Control(int command, int argument, void* value) {
    COperationTrace trace(GetTraceLog(), "CContext::Control");
    int known = 1;
    const int code = CommandOf(command);
    if (std::string* text = TextSetting(command)) {
        *text = value != nullptr ? static_cast<const char*>(value) : "";
    } else if (code == kCmdPeriod) {
        ControlPeriod(argument, value);
    } else if (value == nullptr && code != kCmdUserData) {
        known = 0;  // a setting needs its value
    } else {
        switch (code) {
            case kCmdWeatherSetup: {
                const auto* block = static_cast<const ForecastBlock*>(value);
                std::copy(std::begin(block->thresholds), std::end(block->thresholds),
                          m_weather.thresholds);
                for (int i = 0; i < kWeatherCodes; ++i) {
                    m_weather.pictures[i] = block->pictures[i] != nullptr ? block->pictures[i] : "";
                    m_weather.comments[i] = block->comments[i] != nullptr ? block->comments[i] : "";
                }
                m_weather.forecastHorizon = block->delta;
                break;
            }
            case kCmdAltitude: m_altitude = ReadValue<float>(value); break;
            case kCmdLongitude: m_longitude = ReadValue<float>(value); break;
            case kCmdLatitude: m_latitude = ReadValue<float>(value); break;
            case kCmdTimeZone: m_timeZone = ReadValue<int32_t>(value); break;
            case kCmdUnits: m_units = ReadValue<uint32_t>(value); break;
            case kCmdVariationWindow: m_variationWindow = ReadValue<int32_t>(value); break;
            case kCmdCalibration:
                DecodeCalibrationBlock(static_cast<const uint8_t*>(value), m_calibration);
                break;
            case kCmdHumidexRestricted: m_humidexRestricted = ReadValue<int32_t>(value); break;
            case kCmdWindChillRestricted: m_windChillRestricted = ReadValue<int32_t>(value); break;
            case kCmdSolarThreshold: m_solarThreshold = ReadValue<int32_t>(value); break;
            case kCmdSunshinePercent: m_sunshinePercent = ReadValue<int32_t>(value); break;
            case kCmdUserData: m_userData = value; break;
            case kCmdConditions: {
                const int32_t condition = ReadValue<int32_t>(value);
                m_manualCondition = condition;
                m_manualConditionTime = condition == kUnknownWeather ? 0 : Now();
                break;
            }
            case kCmdRangeFilter: m_rangeFilter = ReadValue<int32_t>(value); break;
            case kCmdSolarEstimate: m_solarEstimate = ReadValue<SolarEstimate>(value); break;
            case kCmdWindyThreshold: m_windyThreshold = ReadValue<int32_t>(value); break;
            case kCmdRefreshRate: m_refreshRate = ReadValue<int32_t>(value); break;
            case kCmdStatsContext: m_statsContext = ReadValue<int32_t>(value); break;
            default: known = 0; break;
        }
    }
    trace.Return();
    return known;
}

void CContext::ControlPeriod(int subCommand, const void* value) {
    const uint32_t now = Now();
    // Calendar periods of types other than week, month and year are days.
    const int calendar =
        m_periodType == kPeriodWeek || m_periodType == kPeriodMonth || m_periodType == kPeriodYear
            ? m_periodType
            : kPeriodDay;
    switch (subCommand) {
        case kPeriodNow: m_period = CalendarPeriod(calendar, now, 0); break;
        case kPeriodNext:
        case kPeriodPrevious: {
            const int shift = subCommand == kPeriodNext ? 1 : -1;
            if (m_periodType == kPeriodCustom) {
                const int64_t length = static_cast<int64_t>(m_period.end) - m_period.start;
                const int64_t start = m_period.start + shift * length;
                const int64_t end = m_period.end + shift * length;
                m_period.start = static_cast<uint32_t>(std::clamp<int64_t>(start, 0, 0xFFFFFFFF));
                m_period.end = static_cast<uint32_t>(std::clamp<int64_t>(end, 0, 0xFFFFFFFF));
            } else {
                // The middle of the period, also for an inverted one.
                const uint32_t middle = static_cast<uint32_t>(
                    (static_cast<uint64_t>(m_period.start) + m_period.end) / 2);
                m_period = CalendarPeriod(calendar, middle, shift);
            }
            break;
        }
        case kPeriodFirst:
        case kPeriodLast: {
            SourceRange range{0, 0};
            // Without any source the period stays as it is.
            if (GetSourceRange(kSourceAll, &range)) {
                m_period = CalendarPeriod(calendar,
                                          subCommand == kPeriodFirst ? range.first : range.last, 0);
            }
            break;
        }
        case kPeriodLast12Hours:
        case kPeriodLast24Hours:
        case kPeriodLast48Hours: {
            const uint32_t length = subCommand == kPeriodLast12Hours   ? 43200
                                    : subCommand == kPeriodLast24Hours ? 86400
                                                                       : 172800;
            m_periodType = kPeriodCustom;
            m_period = {now > length ? now - length : 0, now};
            break;
        }
        case kPeriodDay:
        case kPeriodWeek:
        case kPeriodMonth:
        case kPeriodYear: m_periodType = subCommand; break;
        case kCmdPeriodStart:
        case kCmdPeriodEnd:
            m_periodType = kPeriodCustom;
            if (value != nullptr) {
                (subCommand == kCmdPeriodStart ? m_period.start : m_period.end) =
                    ReadValue<uint32_t>(value);
            }
            break;
        default: m_periodType = kPeriodDay; break;
    }
}

bool CContext::Inquire(int command, int argument, void* value) {
    COperationTrace trace(GetTraceLog(), "CContext::Inquire");
    bool known = true;
    const int code = CommandOf(command);
    if (value == nullptr) {
        known = false;
    } else if (code == kCmdSourceRange) {
        SourceRange range{0, 0};
        known = GetSourceRange(SelectorOf(command), &range);
        WriteValue(value, range);
    } else if (code == kCmdUserData || code == kCmdHumidexRestricted ||
               code == kCmdWindChillRestricted) {
        known = false;  // these are not read back
    } else if (std::string* text = TextSetting(command)) {
        if (IsSizeQuery(argument)) {
            WriteValue(value, static_cast<int32_t>(text->size()));
        } else {
            std::memcpy(value, text->data(), text->size());
        }
    } else {
        switch (code) {
            case kCmdWeatherSetup: {
                auto* block = static_cast<ForecastBlock*>(value);
                std::copy(std::begin(m_weather.thresholds), std::end(m_weather.thresholds),
                          block->thresholds);
                for (int i = 0; i < kWeatherCodes; ++i) {
                    block->pictures[i] = m_weather.pictures[i].c_str();
                    block->comments[i] = m_weather.comments[i].c_str();
                }
                block->delta = m_weather.forecastHorizon;
                break;
            }
            case kCmdAltitude: WriteValue(value, m_altitude); break;
            case kCmdLongitude: WriteValue(value, m_longitude); break;
            case kCmdLatitude: WriteValue(value, m_latitude); break;
            case kCmdTimeZone: WriteValue(value, static_cast<int32_t>(m_timeZone)); break;
            case kCmdUnits: WriteValue(value, m_units); break;
            case kCmdVariationWindow:
                WriteValue(value, static_cast<int32_t>(m_variationWindow));
                break;
            case kCmdCalibration:
                EncodeCalibrationBlock(m_calibration, static_cast<uint8_t*>(value));
                break;
            case kCmdSolarThreshold:
                WriteValue(value, static_cast<int32_t>(m_solarThreshold));
                break;
            case kCmdSunshinePercent:
                WriteValue(value, static_cast<int32_t>(m_sunshinePercent));
                break;
            case kCmdConditions: WriteValue(value, static_cast<int32_t>(m_manualCondition)); break;
            case kCmdPeriod:
                if (argument == kCmdPeriodStart) {
                    WriteValue(value, m_period.start);
                } else if (argument == kCmdPeriodEnd) {
                    WriteValue(value, m_period.end);
                } else {
                    WriteValue(value, static_cast<int32_t>(m_periodType));
                }
                break;
            case kCmdRangeFilter: WriteValue(value, static_cast<int32_t>(m_rangeFilter)); break;
            case kCmdSolarEstimate: WriteValue(value, m_solarEstimate); break;
            case kCmdWindyThreshold:
                WriteValue(value, static_cast<int32_t>(m_windyThreshold));
                break;
            case kCmdRefreshRate: WriteValue(value, static_cast<int32_t>(m_refreshRate)); break;
            case kCmdStatsContext: WriteValue(value, static_cast<int32_t>(m_statsContext)); break;
            default: known = false; break;
        }
    }
    trace.Return();
    return known;
}

bool CContext::GetSourceRange(int selector, SourceRange* range) {
    *range = {0, 0};
    bool found = false;
    for (int slot : {kSource0, kSource1, kSource2}) {
        if (selector != kSourceAll && selector != slot)
            continue;
        CInterface* plugin = m_core->GetPlugin(slot);
        if (plugin == nullptr)
            continue;
        plugin->SetTimeZone(m_timeZone);
        plugin->SetSource(m_sources[SlotIndexOf(slot)].c_str());
        uint32_t first = 0, last = 0;
        plugin->GetTimeRange(&first, &last);
        if (!found || first < range->first)
            range->first = first;
        if (!found || last > range->last)
            range->last = last;
        found = true;
    }
    return found;
}

void CContext::SetRecordWindow(uint32_t start, uint32_t end) {
    m_period = {start, end};
    m_periodType = kPeriodCustom;
    m_recordsLoaded = false;
}

CDataView& CContext::Records() {
    if (!m_recordsLoaded)
        LoadRecords();
    return m_view;
}

void CContext::LoadRecords() {
    COperationTrace trace(GetTraceLog(), "CContext::GetRecords");
    if (m_period.end < m_period.start)
        throw CCoreException(kErrorInvertedPeriod);
    m_view.Clear();
    m_view.SetUnits(m_units);
    m_view.SetRangeFilter(m_rangeFilter != 0);
    m_view.SetCalibration(m_calibration);
    m_view.SetAltitude(m_altitude);
    m_view.SetHumidexRestricted(m_humidexRestricted != 0);
    m_view.SetWindChillRestricted(m_windChillRestricted != 0);
    m_view.SetPressureThresholds(m_weather.thresholds);
    m_view.SetForecastHorizon(m_weather.forecastHorizon);
    m_view.SetSolarThreshold(static_cast<float>(m_solarThreshold));
    m_view.SetSolarEstimate(m_solarEstimate);
    m_view.SetPeriod(m_period.start, m_period.end);
    // One day before the period gives the derivations that look back their history.
    const uint32_t from = m_period.start > 86400 ? m_period.start - 86400 : 0;
    for (int slot : {kSource0, kSource1, kSource2}) {
        CInterface* plugin = m_core->GetPlugin(slot);
        const std::string& source = m_sources[SlotIndexOf(slot)];
        if (plugin == nullptr || source.empty())
            continue;
        plugin->SetTimeZone(m_timeZone);
        plugin->SetSource(source.c_str());
        CData* records = nullptr;
        plugin->GetRecords(from, m_period.end, &records);
        if (records != nullptr)
            m_view.Merge(*records);
    }
    m_recordsLoaded = true;
    trace.Return();
}

int CContext::NightCode(int code, uint32_t t, uint32_t day) const {
    if (code < 0 || code > 2)
        return code;
    const SunTimes sun =
        GetSunTimes(day, {m_longitude, m_latitude, static_cast<double>(m_timeZone), m_altitude});
    const bool daylight = IsDaylight(sun, t);
    return daylight ? code : code + 10;
}

int CContext::WeatherCondition() {
    if (m_manualCondition != kUnknownWeather &&
        Now() - m_manualConditionTime <= kManualConditionValidity) {
        return m_manualCondition;
    }
    CDataView& view = Records();
    const float last = view.GetLastValue(kWeatherIcon);
    if (last == kNoValue)
        return kUnknownWeather;
    const std::vector<uint32_t>& times = view.GetPeriodTimes(kWeatherIcon);
    if (times.empty())
        return kUnknownWeather;
    const uint32_t t = times.back();
    return NightCode(static_cast<int>(last), t, t);
}

int CContext::Forecast() {
    CDataView& view = Records();
    const float last = view.GetLastValue(kWeatherForecast);
    if (last == kNoValue)
        return kUnknownWeather;
    const std::vector<uint32_t>& times = view.GetPeriodTimes(kWeatherForecast);
    if (times.empty())
        return kUnknownWeather;
    const uint32_t t = times.back();
    // The forecast looks twelve hours ahead, against the daylight of the last record's day.
    return NightCode(static_cast<int>(last), t + 43200, t);
}

int CContext::RecordExport(int argument, void* value) {
    const uint32_t format = static_cast<uint32_t>(argument) & kExportFormatMask;
    const char* name = format == kExportXml ? "CContext::GetXMLRecords" : "CContext::GetTXTRecords";
    COperationTrace trace(GetTraceLog(), name);
    int result = 1;
    if (IsSizeQuery(argument)) {
        m_exportText =
            BuildRecordExport(Records(), ParseExportProbes(m_exportProbes), m_units, format);
        m_exportFormat = format;
        WriteValue(value, static_cast<int32_t>(m_exportText.size()));
    } else if (m_exportFormat == format && !m_exportText.empty()) {
        std::memcpy(value, m_exportText.data(), m_exportText.size());
        m_exportText.clear();
        m_exportFormat = 0;
    } else {
        result = 0;
    }
    trace.Return();
    return result;
}

int CContext::GetResult(int command, int argument, void* value) {
    COperationTrace trace(GetTraceLog(), "CContext::GetResult");
    int result = 1;
    const int probe = argument & 0xFF;
    if (value != nullptr) {
        switch (CommandOf(command)) {
            case kCmdConditions: WriteValue(value, static_cast<int32_t>(WeatherCondition())); break;
            case kCmdForecast: WriteValue(value, static_cast<int32_t>(Forecast())); break;
            case kCmdRecords: result = RecordExport(argument, value); break;
            case kCmdLastValue:
                if (IsProbe(probe))
                    WriteValue(value, Records().GetLastValue(probe));
                break;
            case kCmdLastVariation:
                if (IsProbe(probe))
                    WriteValue(value, Records().GetLastVariation(probe));
                break;
            case kCmdLastRate:
                if (IsProbe(probe))
                    WriteValue(value, Records().GetLastRate(probe));
                break;
            case kCmdLastTime: WriteValue(value, Records().GetLastTime()); break;
            case kCmdPeriodStat: {
                const uint32_t code = static_cast<uint32_t>(argument);
                switch (StatKindOf(code)) {
                    case kStatMinTime:
                    case kStatMaxTime:
                    case kStatMaxVariationTime:
                    case kStatMinVariationTime:
                    case kStatMaxRateTime:
                    case kStatMinRateTime: {
                        uint32_t t = kNoTime;
                        Records().GetStatTime(probe, code, &t);
                        WriteValue(value, t);
                        break;
                    }
                    default: {
                        float v = kNoValue;
                        Records().GetStatValue(probe, code, &v);
                        WriteValue(value, v);
                        break;
                    }
                }
                break;
            }
            case kCmdPressureTrend:
                WriteValue(value, static_cast<int32_t>(Records().GetPressureTrend()));
                break;
            default: break;
        }
    }
    trace.Return();
    return result;
}
