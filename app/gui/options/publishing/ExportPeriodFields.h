// The interval and the period of a graph or data export, shared by their
// entry dialogs. The period is either the last N minutes or one of ten named
// periods, stored in the entry's range as the period's code in the top four
// bits (0x1 the last 24 hours … 0xA last year).
#pragma once

class QComboBox;
class QFormLayout;
class QRadioButton;
class QSpinBox;
class QWidget;

// The largest number of minutes a range can hold (28 bits).
inline constexpr int kMaxRangeMinutes = 0xFFFFFFF;

class CExportPeriodFields {
  public:
    // Adds the interval's and the period's rows to `form`; the controls
    // belong to `parent`.
    CExportPeriodFields(QFormLayout* form, QWidget* parent);
    CExportPeriodFields(const CExportPeriodFields&) = delete;
    CExportPeriodFields& operator=(const CExportPeriodFields&) = delete;

    void SetInterval(int minutes);
    // An interval of 0 (or less) becomes 1.
    int Interval() const;
    // Codes 0xB to 0xF, which the exports read as today, show today.
    void SetRange(int range);
    // Minutes within 1..kMaxRangeMinutes, or a named period's code.
    int Range() const;

  private:
    QSpinBox* m_interval;
    QRadioButton* m_minutesChoice;
    QRadioButton* m_periodChoice;
    QSpinBox* m_minutes;
    QComboBox* m_period;
};
