#include "WebsiteExports.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <system_error>

#include "AsmerTemplate.h"
#include "AsmerUpload.h"
#include "ContextCommands.h"
#include "NimbuloApp.h"
#include "StatsCommands.h"
#include "TemplateCommands.h"
#include "Units.h"

namespace {

// "No record" from GetResult kCmdLastTime.
constexpr uint32_t kNoTime = 0xFFFFFFFFu;
// Stat code of a period's total rainfall.
constexpr int kTotalRainfall = 0x0F000000;
// The in -> mm factor of the unit conversions.
constexpr double kMillimetresPerInch = 25.40005;
// A filled ASMER file is a few hundred bytes; anything near this is not one.
constexpr int32_t kMaxFilledTemplate = 1 << 20;

}  // namespace

CWebsiteExports::CWebsiteExports(CNimbuloApp& app, CServiceListener& listener)
    : m_app(app), m_listener(listener), m_asmer(std::make_unique<CFtpAsmerUploader>(&m_stopping)) {}

CWebsiteExports::~CWebsiteExports() {
    Stop();
    m_log.Close();
}

void CWebsiteExports::SetTiming(std::chrono::milliseconds roundInterval,
                                const HttpGetLimits& limits) {
    m_roundInterval = roundInterval;
    m_limits = limits;
}

void CWebsiteExports::SetAsmerUploader(std::unique_ptr<CAsmerUploader> uploader) {
    m_asmer = std::move(uploader);
}

std::string CWebsiteExports::GetError() const {
    std::lock_guard<std::mutex> guard(m_errorLock);
    return m_error;
}

void CWebsiteExports::SetError(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_errorLock);
    m_error = text;
}

void CWebsiteExports::Log(const std::string& text) {
    TraceMessage(&m_log, kTraceInformation, 1, "%s", OneLogLine(text).c_str());
}

void CWebsiteExports::Notify(int code, const std::string& text) {
    ServiceEvent event;
    event.message = kNetworkUploadsMessage;
    event.code = code;
    event.text = text;
    m_listener.OnServiceEvent(event);
}

void CWebsiteExports::FreeContext() {
    if (m_context >= 0 && m_core != nullptr)
        m_core->FreeContext(m_context);
    m_context = -1;
}

bool CWebsiteExports::Start(int delaySeconds) {
    if (m_running.load())
        return true;
    if (m_thread.joinable())
        m_thread.join();  // a thread that ended on an error

    m_log.Close();
    m_log.Open(1, m_app.GetPaths().InHome("Logs/Websites-Exports.log"));
    Log("Process is starting...");
    SetError("");
    const CNBOptions& options = m_app.GetOptions();
    m_settings = NetworkSettings::FromOptions(options);
    m_rainInInches = (static_cast<uint32_t>(options.units) & kUnitRainfall) == kInch;
    m_longitude = options.longitude;
    m_latitude = options.latitude;
    m_core = m_app.GetCore();
    if (m_core == nullptr) {
        SetError("The core is not loaded.");
        Log(GetError());
        return false;
    }
    try {
        // A string context, so that it fills the ASMER template too; its
        // values are in °C, km/h, mm and hPa whatever the program shows.
        m_context = m_core->CloneContext(m_app.GetContextId(kContextString), kContextString);
        int32_t units = 0;
        m_core->Control(m_context, kCmdUnits, 0, &units);
        char empty[1] = {0};
        m_core->Control(m_context, kCmdTemplate, 0, empty);
        m_statsContext = m_app.GetContextId(kContextStatistics);
    } catch (const CCoreException& e) {
        SetError(e.GetMessage());
        Log(e.GetMessage());
        FreeContext();
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_stopLock);
        m_stopSet = false;
    }
    m_stopping = false;
    m_sent = NetworkSentTimes();
    m_windySent = 0;
    m_rounds = 0;
    Log("Starting main thread...");
    m_running = true;
    try {
        m_thread = std::thread(&CWebsiteExports::Run, this, delaySeconds);
    } catch (const std::system_error&) {
        m_running = false;
        SetError("Unable to start main thread.");
        Log(GetError());
        FreeContext();
        return false;
    }
    return true;
}

void CWebsiteExports::Stop() {
    if (m_running.load() && !m_stopping.load()) {
        Log("Main thread is stopping...");
        m_stopping = true;
        std::lock_guard<std::mutex> guard(m_stopLock);
        m_stopSet = true;
        m_stopEvent.notify_all();
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool CWebsiteExports::WaitForStop(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(m_stopLock);
    return m_stopEvent.wait_for(lock, time, [this] { return m_stopSet; });
}

void CWebsiteExports::Run(int delaySeconds) {
    // The lowest priority: the uploads wait for everything else.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    Log("Main thread started.");
    Notify(kStarted);
    bool failed = false;
    if (!WaitForStop(std::chrono::seconds(delaySeconds > 0 ? delaySeconds : 0))) {
        for (;;) {
            try {
                Round();
            } catch (const CCoreException& e) {
                SetError("Core exception. " + e.GetMessage());
                Log(GetError());
                failed = true;
            } catch (const std::exception& e) {
                SetError(std::string("Unexpected failure. ") + e.what());
                Log(GetError());
                failed = true;
            }
            if (failed)
                break;
            ++m_rounds;
            if (WaitForStop(m_roundInterval))
                break;
        }
    }
    if (failed) {
        SetError("Main thread stopped due to an error. " + GetError());
        Log(GetError());
        Notify(kStoppedOnError, GetError());
    } else {
        Notify(kStopped);
        Log("Main thread stopped.");
    }
    FreeContext();
    m_stopping = false;
    Log("Process stopped.");
    m_running = false;
}

float CWebsiteExports::RainTotal(int year, int month, int day) {
    float total = kNoValue;
    if (m_statsContext < 0)
        return total;
    m_core->GetResult(m_statsContext, StatsQueryCommand(year, month, day), kTotalRainfall, &total);
    if (IsMissing(total))
        return kNoValue;
    double millimetres = m_rainInInches ? total * kMillimetresPerInch : total;
    // To a thousandth of a millimetre, below any rain collector's step: the
    // totals of a station shown in inches went through two conversions and
    // the float sums of the statistics, and that noise must not reach the
    // sixth digit the networks receive.
    millimetres = std::round(millimetres * 1000) / 1000;
    return static_cast<float>(millimetres);
}

NetworkReading CWebsiteExports::ReadValues(uint32_t time, int condition) {
    NetworkReading reading;
    reading.time = time;
    reading.condition = condition;
    for (int probe = 0; probe < kProbeCount; ++probe) {
        float value = kNoValue;
        m_core->GetResult(m_context, kCmdLastValue, probe, &value);
        reading.values[probe] = value;
    }
    int32_t trend = 7;
    m_core->GetResult(m_context, kCmdPressureTrend, 0, &trend);
    reading.pressureTrend = trend;
    // The rain intensity (mm/h) where the station's absolute rainfall gives
    // one, else the rain of the last hour, which is its mean over that hour.
    float rate = kNoValue;
    m_core->GetResult(m_context, kCmdLastRate, kAbsoluteRainfall, &rate);
    reading.rainRate = IsMissing(rate) ? reading.values[kRainfall1h] : rate;
    // The settings count longitudes positive west; the networks east. A
    // place at 0, 0 is a place nobody entered.
    if (m_longitude != 0 || m_latitude != 0) {
        reading.longitude = -m_longitude;
        reading.latitude = m_latitude;
    }
    const time_t t = static_cast<time_t>(time);
    std::tm local{};
    localtime_r(&t, &local);
    const int year = local.tm_year + 1900;
    const int month = local.tm_mon + 1;
    reading.rainDay = RainTotal(year, month, local.tm_mday);
    reading.rainMonth = RainTotal(year, month, 0);
    reading.rainYear = RainTotal(year, 0, 0);
    return reading;
}

void CWebsiteExports::Round() {
    const bool asmer = m_settings.asmer.enabled;
    m_core->Control(m_context, kCmdPeriod, kPeriodDay, nullptr);
    m_core->Control(m_context, kCmdPeriod, kPeriodNow, nullptr);
    if (asmer)
        m_core->Control(m_context, kCmdTemplate, 0, const_cast<char*>(AsmerTemplate().c_str()));
    m_core->Process(m_context, 0, 0);
    std::string filled;
    if (asmer) {
        int32_t length = 0;
        m_core->GetResult(m_context, kCmdTemplate, kSizeQuery, &length);
        if (length > 0 && length <= kMaxFilledTemplate) {
            filled.resize(static_cast<size_t>(length));
            m_core->GetResult(m_context, kCmdTemplate, 0, filled.data());
        }
    }
    int32_t condition = kUnknownWeather;
    m_core->GetResult(m_context, kCmdConditions, 0, &condition);
    uint32_t last = kNoTime;
    m_core->GetResult(m_context, kCmdLastTime, 0, &last);
    if (last == kNoTime)
        return;
    // Windy takes one observation per station every 5 minutes: a newer
    // record waits for its turn (a later round sends the newest one).
    const bool windyDue =
        m_settings.windy.enabled && (m_windySent == 0 || last >= m_windySent + kWindyInterval);
    // Each network is sent the record until it takes it.
    if (!windyDue && !m_sent.AnyDue(m_settings, last))
        return;

    const NetworkReading reading = ReadValues(last, condition);
    CHttpSession session(m_limits, &m_stopping);
    SendToHttpNetworks(m_settings, reading, session, &m_log, &m_sent);
    if (windyDue && !m_stopping.load()) {
        if (SendToWindy(m_settings, reading, session, &m_log))
            m_windySent = last;
    }
    if (m_settings.mqtt.enabled && m_sent.mqtt != last && !m_stopping.load()) {
        MqttLimits limits;
        limits.connectTimeoutSeconds = m_limits.connectTimeoutSeconds;
        limits.totalTimeoutSeconds = m_limits.totalTimeoutSeconds;
        if (SendToMqtt(m_settings, reading, limits, &m_stopping, &m_log))
            m_sent.mqtt = last;
    }
    if (asmer && m_sent.asmer != last && !filled.empty() && !m_stopping.load()) {
        if (!m_asmer) {
            Log("ASMER: not sent, this program has no FTP uploader.");
            return;
        }
        std::string error;
        if (m_asmer->Upload(m_settings.asmer, filled, &error)) {
            m_sent.asmer = last;
            Log(std::string("Data successfully sent - ") + kAsmerFileName + " (ASMER)");
        } else {
            Log("ASMER: Unable to send the file, " + HideSecrets(error, m_settings));
        }
    }
}
