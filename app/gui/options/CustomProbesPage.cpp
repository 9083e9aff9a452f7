// The custom probes page: solar radiation estimated from two temperature
// probes, a shaded one and one in the sun, for stations without a solar
// sensor.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QVBoxLayout>

#include "GuiText.h"
#include "NimbuloApp.h"
#include "options/OptionsPages.h"
#include "options/PageLayout.h"

namespace {

// The temperature probes offered: outdoor, indoor, temperature 1 to 7.
const int kTemperatureProbes[] = {5, 4, 19, 20, 21, 22, 23, 24, 25};

class CCustomProbesPage : public COptionsPage {
  public:
    CCustomProbesPage(const OptionsPageContext& context, QWidget* parent)
        : COptionsPage(parent), m_options(context.options) {
        QVBoxLayout* column = options::PageColumn(this);
        QFormLayout* form = options::AddGroup(
            column, gui::Text(6150, "Solar radiation from two temperatures"), this);
        m_used = new QCheckBox(
            gui::Text(6151, "Estimate the solar radiation from a shaded and a sunlit probe"), this);
        m_used->setObjectName(QStringLiteral("customSolarUsed"));
        form->addRow(m_used);
        m_start = new QDateEdit(this);
        m_start->setObjectName(QStringLiteral("customSolarStart"));
        m_start->setCalendarPopup(true);
        m_start->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        m_start->setMinimumDate(QDate(1970, 1, 1));
        // The least date stands for a start never set (a time of 0).
        m_start->setSpecialValueText(gui::Text(6370, "Not set"));
        form->addRow(gui::Text(6152, "From:"), m_start);
        m_white = ProbeList(QStringLiteral("whiteProbe"));
        form->addRow(gui::Text(6153, "Shaded (white) probe:"), m_white);
        m_black = ProbeList(QStringLiteral("blackProbe"));
        form->addRow(gui::Text(6154, "Sunlit (black) probe:"), m_black);
        m_deltaMax = new options::CNumberField(QStringLiteral("deltaTempMax"), false, this);
        form->addRow(gui::Text(6155, "Difference at full radiation (°):"), m_deltaMax);
        m_deltaMin = new options::CNumberField(QStringLiteral("deltaTempMin"), false, this);
        form->addRow(gui::Text(6156, "Difference at no radiation (°):"), m_deltaMin);
        m_radiationMax = new options::CNumberField(QStringLiteral("radiationMax"), false, this);
        form->addRow(gui::Text(6157, "Full radiation (W/m²):"), m_radiationMax);
        connect(m_used, &QCheckBox::toggled, this, &CCustomProbesPage::Enable);
        column->addStretch();
    }

    void Load() override {
        const SolarEstimate& s = m_options.customSolar;
        m_used->setChecked(s.on != 0);
        m_loadedStart = s.startTime;
        m_start->setDate(s.startTime == 0 ? m_start->minimumDate()
                                          : QDateTime::fromSecsSinceEpoch(s.startTime).date());
        m_startShown = m_start->date();
        m_white->setCurrentIndex(m_white->findData(s.referenceProbe));
        m_black->setCurrentIndex(m_black->findData(s.measuringProbe));
        m_deltaMax->SetFloat(s.differenceAtFull);
        m_deltaMin->SetFloat(s.differenceAtZero);
        m_radiationMax->SetFloat(s.fullRadiation);
        Enable(m_used->isChecked());
    }

    QString Check() const override {
        for (const options::CNumberField* field : {m_deltaMax, m_deltaMin, m_radiationMax}) {
            bool ok = false;
            field->Float(&ok);
            if (!ok)
                return gui::Text(6158,
                                 "The temperature differences and the full radiation of "
                                 "the custom probes must be numbers.");
        }
        return {};
    }

    void Commit() override {
        SolarEstimate& s = m_options.customSolar;
        s.on = m_used->isChecked() ? 1 : 0;
        // The start is local midnight of the date chosen; an unchanged date
        // keeps the stored time.
        if (m_start->date() != m_startShown)
            s.startTime = static_cast<uint32_t>(m_start->date().startOfDay().toSecsSinceEpoch());
        else
            s.startTime = m_loadedStart;
        if (m_white->currentIndex() >= 0)
            s.referenceProbe = m_white->currentData().toInt();
        if (m_black->currentIndex() >= 0)
            s.measuringProbe = m_black->currentData().toInt();
        s.differenceAtFull = m_deltaMax->Float();
        s.differenceAtZero = m_deltaMin->Float();
        s.fullRadiation = m_radiationMax->Float();
    }

  private:
    QComboBox* ProbeList(const QString& name) {
        auto* list = new QComboBox(this);
        list->setObjectName(name);
        for (int probe : kTemperatureProbes)
            list->addItem(QString::fromUtf8(GetProbeInfo(probe).sentenceName), probe);
        return list;
    }

    void Enable(bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_start, m_white, m_black, m_deltaMax,
                                                          m_deltaMin, m_radiationMax})
            w->setEnabled(on);
    }

    CNBOptions& m_options;
    QCheckBox* m_used;
    QDateEdit* m_start;
    QComboBox* m_white;
    QComboBox* m_black;
    options::CNumberField* m_deltaMax;
    options::CNumberField* m_deltaMin;
    options::CNumberField* m_radiationMax;
    uint32_t m_loadedStart = 0;
    QDate m_startShown;
};

}  // namespace

COptionsPage* MakeCustomProbesPage(const OptionsPageContext& context, QWidget* parent) {
    return new CCustomProbesPage(context, parent);
}
