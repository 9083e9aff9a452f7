/*
 * Builds the export-interval spin box and the period row in a given form: a radio button for the
 * last N minutes with its spin box, and a radio button for a named period with its combo box. A
 * toggled handler keeps only the chosen alternative's control enabled. SetInterval and SetRange
 * load an entry's values into the controls; Interval and Range read them back, turning the range
 * into either plain minutes or a period code in the top four bits.
 */
#include "ExportPeriodFields.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "GuiText.h"

namespace {

// The named periods in the order of their codes 0x1 to 0xA.
struct NamedPeriod {
    // The text id and fallback text of one combo box item.
    int id;
    const char* text;
};
// Position i holds the period with code i + 1, so the combo box index is code − 1.
constexpr NamedPeriod kPeriods[] = {
    {6040, "Last 24 hours"}, {6041, "Last 48 hours"}, {6031, "Today"},      {6032, "Yesterday"},
    {6034, "This week"},     {6035, "Last week"},     {6036, "This month"}, {6037, "Last month"},
    {6038, "This year"},     {6039, "Last year"},
};
// Index 2 is code 3, today.
constexpr int kTodayPosition = 2;

}  // namespace

CExportPeriodFields::CExportPeriodFields(QFormLayout* form, QWidget* parent) {
    m_interval = new QSpinBox(parent);
    m_interval->setObjectName(QStringLiteral("interval"));
    // Zero is allowed here, but Interval reads it as 1.
    m_interval->setRange(0, INT_MAX);
    m_interval->setSuffix(gui::Text(6222, " min"));
    // Wide enough for nine digits and the suffix, plus 40 pixels.
    m_interval->setMaximumWidth(
        m_interval->fontMetrics().horizontalAdvance(QStringLiteral("000000000 min")) + 40);
    m_interval->setValue(30);
    form->addRow(gui::Text(6223, "Export &every:"), m_interval);

    auto* periodRow = new QWidget(parent);
    auto* grid = new QGridLayout(periodRow);
    grid->setContentsMargins(0, 0, 0, 0);
    m_minutesChoice = new QRadioButton(gui::Text(6224, "The &last"), periodRow);
    m_minutesChoice->setObjectName(QStringLiteral("rangeMinutesChoice"));
    m_minutes = new QSpinBox(periodRow);
    m_minutes->setObjectName(QStringLiteral("rangeMinutes"));
    m_minutes->setRange(0, INT_MAX);
    m_minutes->setSuffix(gui::Text(6222, " min"));
    m_minutes->setValue(30);
    m_periodChoice = new QRadioButton(gui::Text(6225, "&Named period:"), periodRow);
    m_periodChoice->setObjectName(QStringLiteral("rangePeriodChoice"));
    m_period = new QComboBox(periodRow);
    m_period->setObjectName(QStringLiteral("rangePeriod"));
    for (const NamedPeriod& p : kPeriods)
        m_period->addItem(gui::Text(p.id, p.text));
    grid->addWidget(m_minutesChoice, 0, 0);
    grid->addWidget(m_minutes, 0, 1);
    grid->addWidget(m_periodChoice, 1, 0);
    grid->addWidget(m_period, 1, 1);
    grid->setColumnStretch(2, 1);
    form->addRow(gui::Text(6226, "Data of:"), periodRow);

    // Both radio buttons share periodRow and so exclude each other: checking either one toggles
    // this one, and the handler follows both choices.
    QObject::connect(m_minutesChoice, &QRadioButton::toggled, m_minutesChoice,
                     [this](bool minutes) {
                         m_minutes->setEnabled(minutes);
                         m_period->setEnabled(!minutes);
                     });
    // Checking the unchecked radio button emits toggled(true), which enables the minutes and
    // disables the period.
    m_minutesChoice->setChecked(true);
    m_period->setEnabled(false);
}

void CExportPeriodFields::SetInterval(int minutes) {
    // A negative interval is shown as 0.
    m_interval->setValue(std::max(minutes, 0));
}

int CExportPeriodFields::Interval() const {
    return std::max(m_interval->value(), 1);
}

void CExportPeriodFields::SetRange(int range) {
    const uint32_t bits = static_cast<uint32_t>(range);
    // Code 0 means minutes in the low 28 bits: 90 shows "The last 90 min". 0x30000000 has code 3
    // and shows index 2, today; code 0xC also shows today.
    const uint32_t code = bits >> 28;
    if (code == 0) {
        m_minutes->setValue(static_cast<int>(bits & kMaxRangeMinutes));
        m_minutesChoice->setChecked(true);
        return;
    }
    m_period->setCurrentIndex(code <= 0xA ? static_cast<int>(code) - 1 : kTodayPosition);
    m_periodChoice->setChecked(true);
}

int CExportPeriodFields::Range() const {
    if (m_minutesChoice->isChecked())
        return std::clamp(m_minutes->value(), 1, kMaxRangeMinutes);
    const uint32_t code = static_cast<uint32_t>(m_period->currentIndex() + 1);
    // Index 0 gives 0x10000000, the last 24 hours.
    return static_cast<int>(code << 28);
}
