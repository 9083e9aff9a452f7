// The statistics page: the thresholds of sunshine and of sunny and windy
// days, the periodic update of the statistics and the files it writes.
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "GuiText.h"
#include "NimbuloApp.h"
#include "options/OptionsPages.h"
#include "options/PageLayout.h"

namespace {

// Limits of the fields: a threshold outside them means nothing to the
// statistics, and an update interval beyond a day is no periodic update.
struct IntLimit {
    int low;
    int high;
};
constexpr IntLimit kSolarLimit = {0, 2000};
constexpr IntLimit kPercentLimit = {0, 100};
constexpr IntLimit kWindLimit = {0, 400};
// At least 1, so an interval of zero minutes is refused.
constexpr IntLimit kIntervalLimit = {1, 1440};

// Load fills the fields from the settings, Check validates only the number fields the user
// changed, and Commit writes every field back. The two form layouts are kept so that Label can
// find a field's row label for error messages.
class CStatisticsPage : public COptionsPage {
  public:
    CStatisticsPage(const OptionsPageContext& context, QWidget* parent)
        : COptionsPage(parent), m_options(context.options) {
        QVBoxLayout* column = options::PageColumn(this);
        m_thresholds = options::AddGroup(column, gui::Text(6159, "Thresholds"), this);
        m_solar = new options::CNumberField(QStringLiteral("solarThreshold"), true, this);
        m_thresholds->addRow(gui::Text(6160, "Sun shines above (W/m²):"), m_solar);
        m_sunshine = new options::CNumberField(QStringLiteral("sunshineThreshold"), true, this);
        m_thresholds->addRow(gui::Text(6161, "Sunny day from (% of the day's sunshine):"),
                             m_sunshine);
        m_windy = new options::CNumberField(QStringLiteral("windyThreshold"), true, this);
        m_thresholds->addRow(gui::Text(6162, "Windy day from (km/h):"), m_windy);

        m_update = options::AddGroup(column, gui::Text(6163, "Updating"), this);
        m_autoUpdate = new QCheckBox(gui::Text(6164, "Update the statistics periodically"), this);
        m_autoUpdate->setObjectName(QStringLiteral("statsAutoUpdate"));
        m_update->addRow(m_autoUpdate);
        m_interval = new options::CNumberField(QStringLiteral("statsInterval"), true, this);
        m_update->addRow(gui::Text(6165, "Every (minutes):"), m_interval);
        m_xml = new QCheckBox(gui::Text(6166, "Write the statistics pages (XML)"), this);
        m_xml->setObjectName(QStringLiteral("statsXml"));
        m_noaa = new QCheckBox(gui::Text(6167, "Write the NOAA climate summaries"), this);
        m_noaa->setObjectName(QStringLiteral("statsNoaa"));
        m_update->addRow(m_xml);
        m_update->addRow(m_noaa);
        // The interval can be edited only while the periodic update is checked.
        connect(m_autoUpdate, &QCheckBox::toggled, m_interval, &QWidget::setEnabled);
        column->addStretch();
    }

    void Load() override {
        m_solar->SetInt(m_options.solarRadiationThreshold);
        m_sunshine->SetInt(m_options.sunshineDayThreshold);
        m_windy->SetInt(m_options.windyDayThreshold);
        m_autoUpdate->setChecked(m_options.statsAutoUpdate != 0);
        m_interval->SetInt(m_options.statsUpdateInterval);
        // Set here as well, because setChecked emits toggled only when the state changes; if the
        // box already had the loaded state, the interval would keep its old enabled state.
        m_interval->setEnabled(m_autoUpdate->isChecked());
        m_xml->setChecked(m_options.statsGenerateXML != 0);
        m_noaa->setChecked(m_options.statsGenerateNOAA != 0);
    }

    // Returns the message for the first failing field, in the order solar, sunshine, windy,
    // interval, or an empty text if all pass. For example, a changed windy value of 500 gives "…
    // from 0 to 400".
    QString Check() const override {
        struct Field {
            const options::CNumberField* field;
            IntLimit limit;
        };
        const Field fields[] = {
            {m_solar, kSolarLimit},
            {m_sunshine, kPercentLimit},
            {m_windy, kWindLimit},
            {m_interval, kIntervalLimit},
        };
        for (const Field& f : fields) {
            // A value the user did not change passes as it was read.
            if (!f.field->Changed())
                continue;
            bool ok = false;
            const int value = f.field->Int(&ok);
            if (!ok || value < f.limit.low || value > f.limit.high)
                return gui::Format(
                    6168, "\"{0}\" must be a whole number from {1} to {2}.",
                    {Label(f.field), QString::number(f.limit.low), QString::number(f.limit.high)});
        }
        return {};
    }

    void Commit() override {
        m_options.solarRadiationThreshold = m_solar->Int();
        m_options.sunshineDayThreshold = m_sunshine->Int();
        m_options.windyDayThreshold = m_windy->Int();
        m_options.statsAutoUpdate = m_autoUpdate->isChecked() ? 1 : 0;
        // The interval is written even while the periodic update is off.
        m_options.statsUpdateInterval = m_interval->Int();
        m_options.statsGenerateXML = m_xml->isChecked() ? 1 : 0;
        m_options.statsGenerateNOAA = m_noaa->isChecked() ? 1 : 0;
    }

  private:
    // The text of the field's row, without its colon.
    QString Label(const options::CNumberField* field) const {
        // The field may sit in either form. labelForField takes a non-const widget, which is why
        // the constness is cast away.
        for (QFormLayout* form : {m_thresholds, m_update}) {
            if (auto* label = qobject_cast<QLabel*>(
                    form->labelForField(const_cast<options::CNumberField*>(field))))
                return label->text().chopped(1);
        }
        // The field is in neither form.
        return {};
    }

    CNBOptions& m_options;
    // Kept so that Label can look up a field's row label.
    QFormLayout* m_thresholds;
    QFormLayout* m_update;
    options::CNumberField* m_solar;
    options::CNumberField* m_sunshine;
    options::CNumberField* m_windy;
    QCheckBox* m_autoUpdate;
    options::CNumberField* m_interval;
    QCheckBox* m_xml;
    QCheckBox* m_noaa;
};

}  // namespace

COptionsPage* MakeStatisticsPage(const OptionsPageContext& context, QWidget* parent) {
    return new CStatisticsPage(context, parent);
}
