// The location page: where the station stands (longitude and latitude as
// degrees, minutes and seconds with their side, the altitude), its time zone,
// and the country and station names the templates print.
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "GuiText.h"
#include "NimbuloApp.h"
#include "options/OptionsPages.h"
#include "options/OptionsValues.h"
#include "options/PageLayout.h"

namespace {

// The time zone as "+1 h" / "-5 h"; the arrows move it by an hour.
class CTimezoneBox : public QSpinBox {
  public:
    // The spin box steps by one, so each arrow press moves the zone by one hour.
    explicit CTimezoneBox(QWidget* parent) : QSpinBox(parent) {
        setObjectName(QStringLiteral("timezone"));
        // The page sets no bound of its own; these are the box's.
        setRange(-9999, 9999);
        // The user cannot type into the box, so its text only changes through stepping, and it is
        // always one that textFromValue made.
        lineEdit()->setReadOnly(true);
        setMaximumWidth(120);
    }

  protected:
    // The shown form comes from options::TimezoneText; valueFromText below strips that form back
    // off.
    QString textFromValue(int value) const override { return options::TimezoneText(value); }
    int valueFromText(const QString& text) const override {
        // Drops " h" and the plus sign before parsing: "+1 h" gives 1 and "-5 h" gives -5. Text
        // that does not parse gives 0.
        return QString(text).remove(QStringLiteral(" h")).remove(QLatin1Char('+')).toInt();
    }
    // Every text is accepted; editing is read-only, so the text only changes through the spin
    // box's own stepping.
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
};

// One angle: degrees, minutes, seconds and the side (east/west, north/south).
class CAngleRow : public QWidget {
  public:
    // Builds three number fields named after name, then two radio buttons in one exclusive group.
    // negativeFirst only decides which button stands on the left, not which one means a negative
    // angle.
    CAngleRow(const QString& name, int degreeDigits, const QString& positive,
              const QString& negative, bool negativeFirst, QWidget* parent)
        : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        // degreeDigits is 3 for longitude (up to 180) and 2 for latitude (up to 90).
        m_degrees = Field(name + QStringLiteral("Degrees"), degreeDigits, QStringLiteral("°"), row);
        m_minutes = Field(name + QStringLiteral("Minutes"), 2, QStringLiteral("′"), row);
        m_seconds = Field(name + QStringLiteral("Seconds"), 2, QStringLiteral("″"), row);
        row->addSpacing(12);
        m_positive = new QRadioButton(positive, this);
        m_positive->setObjectName(name + QStringLiteral("Positive"));
        m_negative = new QRadioButton(negative, this);
        m_negative->setObjectName(name + QStringLiteral("Negative"));
        // The group, owned by the row, makes the two sides mutually exclusive.
        auto* group = new QButtonGroup(this);
        group->addButton(m_positive);
        group->addButton(m_negative);
        row->addWidget(negativeFirst ? m_negative : m_positive);
        row->addWidget(negativeFirst ? m_positive : m_negative);
        row->addStretch();
    }

    // Keeps the raw value and its split parts so that Value can tell an untouched row from an
    // edited one.
    void Load(float value) {
        m_loaded = value;
        m_shown = options::SplitAngle(value);
        m_degrees->setText(QString::number(m_shown.degrees));
        m_minutes->setText(QString::number(m_shown.minutes));
        m_seconds->setText(QString::number(m_shown.seconds));
        (m_shown.negative ? m_negative : m_positive)->setChecked(true);
    }

    // The angle as shown; the stored value itself while nothing was changed
    // (whole seconds would otherwise round a finer stored angle).
    float Value() const {
        // The parts are compared as parsed integers, so retyping "05" for a shown 5 still counts
        // as unchanged and returns the stored value exactly.
        const options::Angle angle = Shown();
        if (angle.degrees == m_shown.degrees && angle.minutes == m_shown.minutes &&
            angle.seconds == m_shown.seconds && angle.negative == m_shown.negative)
            return m_loaded;
        return options::JoinAngle(angle);
    }

  private:
    // Adds one digit field and its unit sign to the row. All fields are as wide as four zeros plus
    // 16 px, whether they take two or three digits.
    QLineEdit* Field(const QString& name, int digits, const QString& unit, QHBoxLayout* row) {
        auto* field = new QLineEdit(this);
        field->setObjectName(name);
        field->setMaxLength(digits);
        // Three digits allow 0 to 999, any other count 0 to 99; this row only passes 2 or 3.
        field->setValidator(new QIntValidator(0, digits == 3 ? 999 : 99, field));
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
        row->addWidget(field);
        row->addWidget(new QLabel(unit, this));
        return field;
    }

    // An empty field reads as 0. The side is read from the negative button alone.
    options::Angle Shown() const {
        options::Angle angle;
        angle.degrees = m_degrees->text().toInt();
        angle.minutes = m_minutes->text().toInt();
        angle.seconds = m_seconds->text().toInt();
        angle.negative = m_negative->isChecked();
        return angle;
    }

    QLineEdit* m_degrees;
    QLineEdit* m_minutes;
    QLineEdit* m_seconds;
    QRadioButton* m_positive;
    QRadioButton* m_negative;
    // Split of the last loaded value, the baseline Value compares against.
    options::Angle m_shown;
    // The stored angle as loaded, returned unchanged while the fields still match m_shown.
    float m_loaded = 0;
};

class CLocationPage : public COptionsPage {
  public:
    CLocationPage(const OptionsPageContext& context, QWidget* parent)
        : COptionsPage(parent), m_options(context.options) {
        QVBoxLayout* column = options::PageColumn(this);
        QFormLayout* place = options::AddGroup(column, gui::Text(6118, "Station"), this);
        // Longitudes count positive to the west, as the core reckons them;
        // east comes first.
        m_longitude = new CAngleRow(QStringLiteral("longitude"), 3, gui::Text(6119, "West"),
                                    gui::Text(6120, "East"), true, this);
        // Each row is labelled in the form by a translated string and looked up through its object
        // name.
        place->addRow(gui::Text(6121, "Longitude:"), m_longitude);
        m_latitude = new CAngleRow(QStringLiteral("latitude"), 2, gui::Text(6122, "North"),
                                   gui::Text(6123, "South"), false, this);
        place->addRow(gui::Text(6124, "Latitude:"), m_latitude);
        m_altitude = new options::CNumberField(QStringLiteral("altitude"), false, this);
        place->addRow(gui::Text(6125, "Altitude (m):"), m_altitude);
        m_timezone = new CTimezoneBox(this);
        place->addRow(gui::Text(6126, "Time zone:"), m_timezone);

        m_country = new QLineEdit(this);
        m_country->setObjectName(QStringLiteral("country"));
        place->addRow(gui::Text(6127, "Country:"), m_country);
        m_station = new QLineEdit(this);
        m_station->setObjectName(QStringLiteral("station"));
        place->addRow(gui::Text(6128, "Station:"), m_station);
        column->addStretch();
    }

    void Load() override {
        m_longitude->Load(m_options.longitude);
        m_latitude->Load(m_options.latitude);
        m_altitude->SetFloat(m_options.altitude);
        // setValue clamps to the box's range of -9999 to 9999.
        m_timezone->setValue(m_options.timezone);
        m_country->setText(QString::fromStdString(m_options.country));
        m_station->setText(QString::fromStdString(m_options.station));
    }

    // Only the altitude can fail: the angle fields accept digits alone and the time zone cannot be
    // typed into.
    QString Check() const override {
        bool ok = false;
        m_altitude->Float(&ok);
        if (!ok)
            return gui::Text(6129, "The altitude must be a number of metres, such as 150.5.");
        return {};
    }

    void Commit() override {
        // An untouched angle row gives back exactly the loaded value, so a save does not round it
        // to whole seconds.
        m_options.longitude = m_longitude->Value();
        m_options.latitude = m_latitude->Value();
        m_options.altitude = m_altitude->Float();
        m_options.timezone = m_timezone->value();
        // toStdString converts to UTF-8.
        m_options.country = m_country->text().toStdString();
        m_options.station = m_station->text().toStdString();
    }

  private:
    // The settings object shared with the other pages and the caller; it must outlive the page.
    CNBOptions& m_options;
    CAngleRow* m_longitude;
    CAngleRow* m_latitude;
    options::CNumberField* m_altitude;
    CTimezoneBox* m_timezone;
    QLineEdit* m_country;
    QLineEdit* m_station;
};

}  // namespace

// The page is parented to parent, which owns and deletes it.
COptionsPage* MakeLocationPage(const OptionsPageContext& context, QWidget* parent) {
    return new CLocationPage(context, parent);
}
