// The probes page: the units values are shown in, and per probe the linear
// correction and the plausible limits outside which a value is replaced. The
// page works on its own copy of the calibration table and of the units, so
// that a cancelled dialog leaves the settings untouched; the limits in the
// copy follow every change of unit.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "GuiText.h"
#include "NimbuloApp.h"
#include "Units.h"
#include "options/OptionsPages.h"
#include "options/OptionsValues.h"
#include "options/PageLayout.h"

namespace {

// One entry of the unit lists: kind is the mask of this kind's bits in the units word, flags are
// the units offered (the first is the metric one the default limits use), name is the combo box's
// object name, and text and fallback are the label's text id and its fallback text.
struct UnitList {
    uint32_t kind;
    const char* name;
    std::vector<uint32_t> flags;
    int text;
    const char* fallback;
};

// The five unit lists, in the order the page shows them.
const std::array<UnitList, 5>& UnitLists() {
    // Built once on the first call and shared by every caller. A list's position is also its index
    // in m_unitBoxes and the index captured by its box's change handler.
    static const std::array<UnitList, 5> kLists = {{
        {kUnitTemperature, "temperatureUnit", {kCelsius, kFahrenheit}, 6130, "Temperature:"},
        {kUnitSpeed, "windUnit", {kKmh, kMetresPerSecond, kKnot, kMph}, 6131, "Wind speed:"},
        {kUnitPressure, "pressureUnit", {kHectopascal, kMmHg, kInHg}, 6132, "Pressure:"},
        {kUnitRainfall,
         "rainfallUnit",
         {kMillimetre, kLitrePerSquareMetre, kInch},
         6133,
         "Rainfall:"},
        {kUnitAltitude, "altitudeUnit", {kMetre, kFoot}, 6134, "Altitude:"},
    }};
    return kLists;
}

// The units the default limits are given in.
constexpr uint32_t kMetricUnits = kCelsius | kKmh | kMillimetre | kHectopascal | kMetre;

// Load copies the settings' calibration table and units word into m_table and m_units. The four
// number fields and the check box show one row of that copy at a time, and StoreShownProbe writes
// them back before another row is shown or the copy is changed as a whole. Commit is the only
// place the settings are written.
class CProbesPage : public COptionsPage {
  public:
    CProbesPage(const OptionsPageContext& context, QWidget* parent)
        : COptionsPage(parent), m_options(context.options) {
        QVBoxLayout* column = options::PageColumn(this);

        auto* unitsGroup = new QGroupBox(gui::Text(6135, "Units"), this);
        auto* unitsGrid = new QGridLayout(unitsGroup);
        // Three lists per column pair: n % 3 gives the row and (n / 3) * 2 gives the label's
        // column. For example, altitude (n = 4) goes in row 1, with its label in column 2 and its
        // box in column 3.
        for (size_t n = 0; n < UnitLists().size(); ++n) {
            const UnitList& list = UnitLists()[n];
            auto* box = new QComboBox(this);
            box->setObjectName(QString::fromLatin1(list.name));
            for (uint32_t flag : list.flags)
                box->addItem(QString::fromLatin1(GetUnitText(flag, list.kind).c_str()), flag);
            const int row = static_cast<int>(n % 3);
            const int col = static_cast<int>(n / 3) * 2;
            unitsGrid->addWidget(new QLabel(gui::Text(list.text, list.fallback), this), row, col);
            unitsGrid->addWidget(box, row, col + 1);
            // Connected only after the box is filled, so adding the items, which makes the first
            // one current, calls no handler.
            connect(box, &QComboBox::currentIndexChanged, this,
                    [this, n](int) { OnUnitChanged(n); });
            m_unitBoxes[n] = box;
        }
        unitsGrid->setColumnStretch(1, 1);
        unitsGrid->setColumnStretch(3, 1);
        unitsGrid->setColumnMinimumWidth(2, 90);
        column->addWidget(unitsGroup);

        QFormLayout* probe =
            options::AddGroup(column, gui::Text(6136, "Calibration and limits"), this);
        m_probe = new QComboBox(this);
        m_probe->setObjectName(QStringLiteral("probe"));
        // Each item carries its probe id, which OnProbeChanged reads back from the data rather
        // than from the position.
        for (int id = 0; id < kProbeCount; ++id)
            m_probe->addItem(QString::fromUtf8(GetProbeInfo(id).sentenceName), id);
        m_probe->setMaxVisibleItems(16);
        connect(m_probe, &QComboBox::currentIndexChanged, this, [this](int) { OnProbeChanged(); });
        probe->addRow(gui::Text(6137, "Probe:"), m_probe);
        m_used =
            new QCheckBox(gui::Text(6138, "Correct the values: value × slope + intercept"), this);
        m_used->setObjectName(QStringLiteral("calibrationUsed"));
        probe->addRow(m_used);
        auto* correction = new QWidget(this);
        auto* correctionRow = new QHBoxLayout(correction);
        correctionRow->setContentsMargins(0, 0, 0, 0);
        m_slope = new options::CNumberField(QStringLiteral("slope"), false, this);
        m_intercept = new options::CNumberField(QStringLiteral("intercept"), false, this);
        correctionRow->addWidget(new QLabel(gui::Text(6139, "Slope:"), this));
        correctionRow->addWidget(m_slope);
        correctionRow->addSpacing(12);
        correctionRow->addWidget(new QLabel(gui::Text(6140, "Intercept:"), this));
        correctionRow->addWidget(m_intercept);
        correctionRow->addStretch();
        probe->addRow(correction);
        auto* limits = new QWidget(this);
        auto* limitsRow = new QHBoxLayout(limits);
        limitsRow->setContentsMargins(0, 0, 0, 0);
        m_low = new options::CNumberField(QStringLiteral("lowLimit"), false, this);
        m_high = new options::CNumberField(QStringLiteral("highLimit"), false, this);
        limitsRow->addWidget(new QLabel(gui::Text(6141, "Lowest plausible:"), this));
        limitsRow->addWidget(m_low);
        limitsRow->addSpacing(12);
        limitsRow->addWidget(new QLabel(gui::Text(6142, "Highest plausible:"), this));
        limitsRow->addWidget(m_high);
        limitsRow->addStretch();
        probe->addRow(limits);
        m_filtering =
            new QCheckBox(gui::Text(6143, "Replace values outside the plausible limits"), this);
        m_filtering->setObjectName(QStringLiteral("probeFiltering"));
        probe->addRow(m_filtering);
        auto* resets = new QWidget(this);
        auto* resetsRow = new QHBoxLayout(resets);
        resetsRow->setContentsMargins(0, 0, 0, 0);
        auto* resetCalibration = new QPushButton(gui::Text(6144, "Reset All Corrections"), this);
        resetCalibration->setObjectName(QStringLiteral("resetCalibration"));
        auto* resetLimits = new QPushButton(gui::Text(6145, "Reset All Limits"), this);
        resetLimits->setObjectName(QStringLiteral("resetLimits"));
        resetsRow->addWidget(resetCalibration);
        resetsRow->addWidget(resetLimits);
        resetsRow->addStretch();
        probe->addRow(resets);
        // Both resets change only the page's copy; nothing reaches the settings before Commit.
        connect(resetCalibration, &QPushButton::clicked, this, &CProbesPage::ResetCorrections);
        connect(resetLimits, &QPushButton::clicked, this, &CProbesPage::ResetLimits);

        QFormLayout* conventions =
            options::AddGroup(column, gui::Text(6146, "Derived values"), this);
        m_windChill = new QCheckBox(
            gui::Text(
                6147,
                "Wind chill only at 5 °C and below with some wind (otherwise the temperature)"),
            this);
        m_windChill->setObjectName(QStringLiteral("useConventionForWC"));
        m_heatIndex = new QCheckBox(
            gui::Text(6148, "Humidex only from 25 °C (otherwise the temperature)"), this);
        m_heatIndex->setObjectName(QStringLiteral("useConventionForHI"));
        conventions->addRow(m_windChill);
        conventions->addRow(m_heatIndex);
        column->addStretch();
    }

    void Load() override {
        for (int p = 0; p < kProbeCount; ++p)
            m_table[p] = m_options.calibration[p];
        m_units = static_cast<uint32_t>(m_options.units);
        // While loading, OnUnitChanged and OnProbeChanged return at once. Otherwise setting a box
        // would convert the limits in the freshly copied table, or would store the fields of the
        // previously shown probe into it.
        m_loading = true;
        for (size_t n = 0; n < UnitLists().size(); ++n) {
            const UnitList& list = UnitLists()[n];
            // No unit of this kind in the settings (a default file has none
            // for the altitude) means the first, metric one, in which the
            // default limits are given: it is shown, and the settings keep
            // their value until another unit is chosen.
            const int shown = m_unitBoxes[n]->findData(m_units & list.kind);
            m_unitBoxes[n]->setCurrentIndex(std::max(shown, 0));
        }
        m_probe->setCurrentIndex(0);
        m_loading = false;
        m_shownProbe = -1;
        // The fields are filled from the new copy without being stored first, so edits left from
        // an earlier, cancelled use of the page are dropped.
        ShowProbe(0);
        m_windChill->setChecked(m_options.useConventionForWC != 0);
        m_heatIndex->setChecked(m_options.useConventionForHI != 0);
        m_filtering->setChecked(m_options.probeFiltering != 0);
    }

    // Only the four fields on screen need checking: the other probes' values are already numbers
    // in the copy, because StoreShownProbe keeps only values that parse. An empty text means every
    // field passed.
    QString Check() const override {
        for (const options::CNumberField* field : {m_slope, m_intercept, m_low, m_high}) {
            bool ok = false;
            field->Float(&ok);
            if (!ok) {
                return gui::Format(6149,
                                   "The slope, intercept and limits of the probe \"{0}\" must "
                                   "be numbers.",
                                   {m_probe->currentText()});
            }
        }
        return {};
    }

    void Commit() override {
        // Stored first, or the edits made to the shown probe since the last switch would be lost.
        StoreShownProbe();
        // Only these five members of each entry are written, one by one.
        for (int p = 0; p < kProbeCount; ++p) {
            ProbeCalibration& c = m_options.calibration[p];
            c.on = m_table[p].on;
            c.factor = m_table[p].factor;
            c.offset = m_table[p].offset;
            c.minimum = m_table[p].minimum;
            c.maximum = m_table[p].maximum;
        }
        m_options.units = static_cast<int>(m_units);
        m_options.useConventionForWC = m_windChill->isChecked() ? 1 : 0;
        m_options.useConventionForHI = m_heatIndex->isChecked() ? 1 : 0;
        m_options.probeFiltering = m_filtering->isChecked() ? 1 : 0;
    }

  private:
    // The fields of the probe on screen go into the copy; a field that is
    // no number leaves its value there as it was.
    void StoreShownProbe() {
        // No probe has been shown yet, so there are no fields to store.
        if (m_shownProbe < 0)
            return;
        ProbeCalibration& c = m_table[m_shownProbe];
        // The check box is always stored; each number is stored only when it parses.
        c.on = m_used->isChecked() ? 1 : 0;
        bool ok = false;
        float value = m_slope->Float(&ok);
        if (ok)
            c.factor = value;
        value = m_intercept->Float(&ok);
        if (ok)
            c.offset = value;
        value = m_low->Float(&ok);
        if (ok)
            c.minimum = value;
        value = m_high->Float(&ok);
        if (ok)
            c.maximum = value;
    }

    // Overwrites all five controls without storing them first, so callers store the previous probe
    // before calling this.
    void ShowProbe(int probe) {
        m_shownProbe = probe;
        const ProbeCalibration& c = m_table[probe];
        m_used->setChecked(c.on != 0);
        m_slope->SetFloat(c.factor);
        m_intercept->SetFloat(c.offset);
        m_low->SetFloat(c.minimum);
        m_high->SetFloat(c.maximum);
    }

    void OnProbeChanged() {
        if (m_loading)
            return;
        StoreShownProbe();
        ShowProbe(m_probe->currentData().toInt());
    }

    // The limits of the probes of that kind follow the unit, once per change.
    void OnUnitChanged(size_t list) {
        if (m_loading)
            return;
        const uint32_t kind = UnitLists()[list].kind;
        const QVariant chosen = m_unitBoxes[list]->currentData();
        // The box has no current item, so there is no unit to apply.
        if (!chosen.isValid())
            return;
        // The kind's bits are cleared and the chosen unit's flag is set. For example, choosing
        // kFahrenheit clears the temperature bits and sets kFahrenheit, leaving the other kinds'
        // bits as they were.
        const uint32_t units = (m_units & ~kind) | chosen.toUInt();
        // Choosing the unit already in use converts nothing, so the limits are never converted
        // twice.
        if (units == m_units)
            return;
        // The unit the limits are in now (none stored: the first).
        const uint32_t from =
            (m_units & kind) != 0 ? m_units : m_units | UnitLists()[list].flags.front();
        // Storing first means limits typed on screen are converted as well; ShowProbe then shows
        // the converted values.
        StoreShownProbe();
        for (int probe : options::ProbesOfUnitKind(kind)) {
            ProbeCalibration& c = m_table[probe];
            c.minimum = options::ConvertLimit(kind, from, units, c.minimum);
            c.maximum = options::ConvertLimit(kind, from, units, c.maximum);
        }
        // Updated only after the conversion, which needs both the old and the new units.
        m_units = units;
        ShowProbe(m_shownProbe);
    }

    void ResetCorrections() {
        // Stored first so that the limits on screen, which this reset leaves alone, survive the
        // ShowProbe below.
        StoreShownProbe();
        for (ProbeCalibration& c : m_table) {
            // Off, with slope 1 and intercept 0: value × 1 + 0 leaves every value as it is.
            c.on = 0;
            c.factor = 1;
            c.offset = 0;
        }
        ShowProbe(m_shownProbe);
    }

    // The default limits are metric: they are converted to the units chosen.
    void ResetLimits() {
        // Stored first so that the correction on screen survives the ShowProbe below.
        StoreShownProbe();
        for (int p = 0; p < kProbeCount; ++p) {
            m_table[p].minimum = GetProbeInfo(p).validMin;
            m_table[p].maximum = GetProbeInfo(p).validMax;
        }
        // Probes of none of the five kinds keep their default limits unconverted.
        for (const UnitList& list : UnitLists()) {
            for (int probe : options::ProbesOfUnitKind(list.kind)) {
                ProbeCalibration& c = m_table[probe];
                c.minimum = options::ConvertLimit(list.kind, kMetricUnits, m_units, c.minimum);
                c.maximum = options::ConvertLimit(list.kind, kMetricUnits, m_units, c.maximum);
            }
        }
        ShowProbe(m_shownProbe);
    }

    // The shared settings object, which only Commit writes.
    CNBOptions& m_options;
    std::array<QComboBox*, 5> m_unitBoxes{};
    QComboBox* m_probe;
    QCheckBox* m_used;
    options::CNumberField* m_slope;
    options::CNumberField* m_intercept;
    options::CNumberField* m_low;
    options::CNumberField* m_high;
    QCheckBox* m_filtering;
    QCheckBox* m_windChill;
    QCheckBox* m_heatIndex;
    // The page's copy of the calibration table, indexed by probe id.
    ProbeCalibration m_table[kProbeCount];
    // The units the limits in m_table are currently given in.
    uint32_t m_units = 0;
    // The probe whose row the fields show; -1 before the first Load.
    int m_shownProbe = -1;
    // Set during Load to silence the combo box handlers.
    bool m_loading = false;
};

}  // namespace

// Creates a new probes page with parent passed on to COptionsPage.
COptionsPage* MakeProbesPage(const OptionsPageContext& context, QWidget* parent) {
    return new CProbesPage(context, parent);
}
