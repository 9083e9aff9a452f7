/*
 * Runs the options dialog as one sequence on the main window. Begin stops the running publishing
 * services and the statistics and status-line timers, then opens the dialog. The dialog's finished
 * signal leads to OnClosed. After OK, SendSettings copies the settings and hands them to the core
 * through the render job, whose completion calls Restore(true); after Cancel, Restore(false) runs
 * at once. Restore restarts what was stopped, redraws the active tab, emits Finished and deletes
 * the sequence.
 */
#include "options/OptionsSequence.h"

#include <QTimer>

#include <memory>
#include <string>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "GraphCommands.h"
#include "GraphTab.h"
#include "GuiText.h"
#include "MainWindow.h"
#include "NimbuloApp.h"
#include "RenderJob.h"
#include "ServiceCommands.h"
#include "StatsCommands.h"
#include "options/OptionsDialog.h"

namespace {

// The services the dialog's settings feed, by their start/stop commands.
constexpr int kExportsCommand = 32806;
constexpr int kUploadsCommand = 32808;
constexpr int kHttpCommand = 32809;
// The status-line timer restarts with a period of one minute.
constexpr int kStatusLinePeriodMs = 60000;

// False when the command is unknown or no service answers to its message.
bool IsRunning(const CMainWindow& window, int command) {
    const ServiceCommand* s = ServiceCommandOf(command);
    const CPublishService* service = s != nullptr ? window.Service(s->message) : nullptr;
    return service != nullptr && service->IsRunning();
}

// Every value the confirmed dialog hands the core, copied, so that the
// worker never reads the settings while the window may change them.
struct Broadcast {
    std::string dateLanguage;
    // Not taken from the settings: the variation window is always sent as kVariationPeriod.
    int variation = kVariationPeriod;
    float altitude = 0, longitude = 0, latitude = 0;
    int timezone = 0, units = 0;
    // The strings behind the forecast block's picture and comment pointers, kept here so the block
    // can point at copies.
    std::string pictures[kWeatherCodes];
    std::string comments[kWeatherCodes];
    ForecastBlock forecast{};
    // The calibration block as raw bytes, kCalibrationBlockSize of them.
    std::vector<uint8_t> calibration;
    int probeFiltering = 0, maxPoints = 0, interpolation = 0;
    std::string country, station;
    int humidex = 0, windChill = 0;
    int solar = 0, sunshine = 0, windy = 0;
    int statsXml = 0, statsNoaa = 0;
    SolarEstimate customSolar{};
    // Source lists of the first three plugin slots.
    std::string sources[3];
    std::string stylesheet;
};

}  // namespace

// Returns null, and does nothing, while an options dialog already exists under the window.
// Otherwise the sequence is a child of the window and deletes itself in Restore.
COptionsSequence* COptionsSequence::Run(CMainWindow& window) {
    if (window.findChild<COptionsDialog*>() != nullptr)
        return nullptr;
    auto* sequence = new COptionsSequence(window);
    sequence->Begin();
    return sequence;
}

COptionsDialog* COptionsSequence::Dialog() const {
    return m_dialog;
}

COptionsSequence::COptionsSequence(CMainWindow& window) : QObject(&window), m_window(window) {}

void COptionsSequence::Begin() {
    // The services that read what the dialog changes stop while it is open.
    for (int command : {kExportsCommand, kHttpCommand, kUploadsCommand}) {
        if (IsRunning(m_window, command)) {
            m_window.RunCommand(command);
            m_stopped.push_back(command);
        }
    }
    m_window.StatisticsTimer()->stop();
    // Remembered so that Restore restarts the status line only if it was running.
    m_statusLineRan = m_window.StatusLineTimer()->isActive();
    m_window.StatusLineTimer()->stop();

    CNimbuloApp& app = m_window.App();
    PluginCoreAccess plugins;
    plugins.job = &m_window.Job();
    m_dialog = new COptionsDialog(OptionsPageContext{app, app.GetOptions()},
                                  AllOptionsPages(plugins), &m_window);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &QDialog::finished, this, &COptionsSequence::OnClosed);
    // open shows the dialog window-modal and returns at once; the result comes later through
    // finished.
    m_dialog->open();
}

void COptionsSequence::OnClosed(int result) {
    if (result == QDialog::Accepted)
        SendSettings();
    else
        Restore(false);
}

// The settings to every context of the core, in the order the core expects
// them, then the default stylesheet to the main graphic context.
void COptionsSequence::SendSettings() {
    CNimbuloApp& app = m_window.App();
    CNBOptions& o = app.GetOptions();
    // Shared with the work lambda, so the copy stays alive until the core calls are done, whatever
    // happens to the sequence.
    auto b = std::make_shared<Broadcast>();
    b->dateLanguage = o.dateLanguage;
    b->altitude = o.altitude;
    b->longitude = o.longitude;
    b->latitude = o.latitude;
    b->timezone = o.timezone;
    b->units = o.units;
    const ForecastBlock* forecast = o.GetForecastBlock();
    // The block is copied, but its pointers still point into the settings, so the strings are
    // copied below. A null pointer becomes an empty string.
    b->forecast = *forecast;
    for (int c = 0; c < kWeatherCodes; ++c) {
        b->pictures[c] = forecast->pictures[c] != nullptr ? forecast->pictures[c] : "";
        b->comments[c] = forecast->comments[c] != nullptr ? forecast->comments[c] : "";
    }
    const uint8_t* calibration = o.GetCalibrationBlock();
    b->calibration.assign(calibration, calibration + kCalibrationBlockSize);
    b->probeFiltering = o.probeFiltering;
    b->maxPoints = o.maxPoints;
    b->interpolation = o.interpolation;
    b->country = o.country;
    b->station = o.station;
    b->humidex = o.useConventionForHI;
    b->windChill = o.useConventionForWC;
    b->solar = o.solarRadiationThreshold;
    b->sunshine = o.sunshineDayThreshold;
    b->windy = o.windyDayThreshold;
    b->statsXml = o.statsGenerateXML;
    b->statsNoaa = o.statsGenerateNOAA;
    b->customSolar = *o.GetSolarBlock();
    for (int slot = 0; slot < 3; ++slot)
        b->sources[slot] = o.plugins[slot].sourceList;
    b->stylesheet = o.stylesheet;

    // The context id is read here, on the window's side, and passed to the work by value.
    const int graphic = app.GetContextId(kContextGraphic);
    CTraceLog* log = &app.GetMainLog();
    CRenderJob::Request request;
    request.work = [b, graphic, log](CCoreInterface* core) {
        // Points the block at the Broadcast's own strings just before it is sent, so the core
        // reads copies rather than the settings.
        for (int c = 0; c < kWeatherCodes; ++c) {
            b->forecast.pictures[c] = b->pictures[c].c_str();
            b->forecast.comments[c] = b->comments[c].c_str();
        }
        TraceMessage(log, kTraceInformation, kTraceVerbose, "Core call: SetLocale (%d, %s)",
                     kLocaleTime, b->dateLanguage.c_str());
        core->SetLocale(kLocaleTime, b->dateLanguage.c_str());
        // Traces each call before making it. Control takes a non-const pointer, hence the
        // const_cast.
        const auto control = [core, log](int id, int command, const void* value) {
            TraceMessage(log, kTraceInformation, kTraceVerbose, "Core call: Control (%d, %d)", id,
                         command);
            core->Control(id, command, 0, const_cast<void*>(value));
        };
        // Every setting goes to all contexts; only the stylesheet, last, goes to the main graphic
        // context alone.
        const int all = kBroadcastContext;
        control(all, kCmdVariationWindow, &b->variation);
        control(all, kCmdAltitude, &b->altitude);
        control(all, kCmdLongitude, &b->longitude);
        control(all, kCmdLatitude, &b->latitude);
        control(all, kCmdTimeZone, &b->timezone);
        control(all, kCmdUnits, &b->units);
        control(all, kCmdWeatherSetup, &b->forecast);
        control(all, kCmdCalibration, b->calibration.data());
        control(all, kCmdRangeFilter, &b->probeFiltering);
        control(all, kGraphPointLimit, &b->maxPoints);
        control(all, kCmdCountry, b->country.c_str());
        control(all, kCmdStation, b->station.c_str());
        control(all, kGraphSmoothing, &b->interpolation);
        control(all, kCmdHumidexRestricted, &b->humidex);
        control(all, kCmdWindChillRestricted, &b->windChill);
        control(all, kCmdSolarThreshold, &b->solar);
        control(all, kCmdSunshinePercent, &b->sunshine);
        control(all, kCmdWindyThreshold, &b->windy);
        control(all, kStatsFilesSwitch, &b->statsXml);
        control(all, kStatsNoaaSwitch, &b->statsNoaa);
        control(all, kCmdSolarEstimate, &b->customSolar);
        // The command is combined with the slot bit to name which plugin source it sets.
        control(all, kCmdSource | kSource0, b->sources[0].c_str());
        control(all, kCmdSource | kSource1, b->sources[1].c_str());
        control(all, kCmdSource | kSource2, b->sources[2].c_str());
        control(graphic, kGraphStylesheet, b->stylesheet.c_str());
    };
    // If the sequence is deleted before the job finishes, the completion does nothing.
    QPointer<COptionsSequence> self(this);
    request.done = [self](const CRenderJob::Outcome& outcome) {
        if (self == nullptr)
            return;
        // A failure is reported but still ends in Restore(true), so services and timers come back
        // either way.
        if (!outcome.ok)
            self->m_window.ShowError(gui::Format(6199,
                                                 "The core did not take all the new settings: {0}",
                                                 {QString::fromStdString(outcome.message)}));
        self->Restore(true);
    };
    m_window.Job().Submit(std::move(request));
}

// The services that ran start again with the settings of now, then the
// timers; the active tab draws with the new settings.
void COptionsSequence::Restore(bool confirmed) {
    for (int command : m_stopped) {
        // A service that is running again is skipped, because its command would stop it.
        if (!IsRunning(m_window, command))
            m_window.RunCommand(command);
    }
    m_stopped.clear();
    const CNBOptions& o = m_window.App().GetOptions();
    if (o.statsAutoUpdate)
        m_window.StatisticsTimer()->start(std::max(o.statsUpdateInterval, 1) * 60000);
    if (m_statusLineRan)
        m_window.StatusLineTimer()->start(kStatusLinePeriodMs);
    // Renders the active tab so it draws with the new settings.
    if (CGraphTab* tab = m_window.ActiveTab())
        tab->Render(false);
    emit Finished(confirmed);
    // Deleted later, after Finished, so receivers of the signal still find the sequence alive.
    deleteLater();
}
