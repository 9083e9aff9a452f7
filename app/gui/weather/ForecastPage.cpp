/*
 * Builds the options page where each weather condition gets a comment and a picture, and where the
 * four pressure thresholds and the forecast horizon are set. Load copies the comments and pictures
 * from the options into the page's own arrays, indexed by weather code. The widgets then read and
 * write those arrays as the user moves between conditions. Nothing reaches the options until
 * Commit copies the arrays, thresholds and horizon back. Each threshold field is a CThreshold,
 * which hands back the loaded value when the user did not change it; MakeForecastPage is the only
 * way to create the page.
 */
#include "weather/ForecastPage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <string>

#include "ContextCommands.h"
#include "GuiText.h"
#include "NBOptions.h"
#include "weather/WeatherConditions.h"

namespace {

// The condition list pairs each day condition with its night one.
constexpr int kListOrder[kWeatherCodes] = {0, 10, 1, 11, 2, 12, 3, 4, 5, 7, 8, 6, 9, 13};
// The forecast's bands from high to low pressure, with the threshold above
// which each holds (-1: the lowest band, below the last threshold).
constexpr int kBandCodes[5] = {0, 2, 3, 4, 5};
// The horizons offered, in hours. Each list item carries its number as data, so Load finds the
// stored horizon with findData and Commit reads it back; index 1 (12 hours) is the fallback.
constexpr int kHorizons[3] = {6, 12, 24};
// Side in pixels of each band's preview label, and the size its pixmap is asked for, so the
// picture fills the label.
constexpr int kPreviewSize = 40;

// Returns a null pixmap when the file does not exist, which callers turn into an empty icon or the
// "No picture" text; an existing file is scaled by QIcon to fit a size-by-size square.
QPixmap Picture(const std::string& path, int size) {
    const QString file = QString::fromStdString(path);
    if (!QFileInfo::exists(file))
        return {};
    return QIcon(file).pixmap(size, size);
}

// A pressure threshold in hPa. The field keeps the value read from the
// settings when the user leaves it alone, so that a value finer than the
// field shows is not rounded by opening and confirming the dialog.
class CThreshold : public QDoubleSpinBox {
  public:
    // The 0 to 2000 range also clamps what Load sets: a stored 2500 shows as 2000, yet Committed
    // still returns 2500 if the field is left alone.
    explicit CThreshold(QWidget* parent) : QDoubleSpinBox(parent) {
        setRange(0, 2000);
        setDecimals(1);
        setSingleStep(1);
        setSuffix(QStringLiteral(" hPa"));
        setAlignment(Qt::AlignRight);
    }
    // Keeps both the exact value and what the field shows after rounding to one decimal; for
    // example 1013.27 shows as 1013.3, and m_shown becomes 1013.3.
    void Load(float value) {
        m_loaded = value;
        setValue(value);
        m_shown = this->value();
    }
    // Any shown value equal to what Load left, even one edited away and back to 1013.3, returns
    // the loaded 1013.27; only a different shown value, such as 1014.0, is returned as shown.
    float Committed() const { return value() == m_shown ? m_loaded : static_cast<float>(value()); }

  private:
    float m_loaded = 0;
    double m_shown = 0;
};

class CForecastPage : public COptionsPage {
  public:
    CForecastPage(const OptionsPageContext& context, QWidget* parent);

    void Load() override;
    void Commit() override;

  private:
    int SelectedCode() const { return m_conditions->currentData().toInt(); }
    void ShowCondition();
    void ChoosePicture();
    void ShowPictures();
    void ShowBands();

    // The options the page edits; only Commit writes to them.
    CNBOptions& m_options;
    // The page's copy of the conditions' texts and pictures.
    std::array<std::string, kWeatherCodes> m_comments;
    std::array<std::string, kWeatherCodes> m_pictures;

    QComboBox* m_conditions;
    QPlainTextEdit* m_comment;
    QPushButton* m_picture;
    // Indexed by band, 0 being fair (highest pressure) and 4 the lowest; m_thresholds[i] is band
    // i's lower threshold, so five bands need only four.
    QLabel* m_previews[5];
    QLabel* m_upTo[5];
    CThreshold* m_thresholds[4];
    QComboBox* m_delta;
};

CForecastPage::CForecastPage(const OptionsPageContext& context, QWidget* parent)
    : COptionsPage(parent), m_options(context.options) {
    auto* layout = new QVBoxLayout(this);

    // The conditions: a comment and a picture each.
    auto* conditions = new QGroupBox(gui::Text(6357, "Weather conditions"), this);
    auto* conditionsLayout = new QGridLayout(conditions);
    m_conditions = new QComboBox(conditions);
    m_conditions->setObjectName(QStringLiteral("conditions"));
    m_conditions->setIconSize(QSize(22, 22));
    // Items follow kListOrder, but each carries its weather code as data, read by SelectedCode and
    // ShowPictures, so the list order is independent of the arrays indexed by code.
    for (int code : kListOrder)
        m_conditions->addItem(weather::ConditionName(code), code);
    auto* conditionLabel = new QLabel(gui::Text(6358, "Con&dition:"), conditions);
    conditionLabel->setBuddy(m_conditions);
    m_comment = new QPlainTextEdit(conditions);
    m_comment->setObjectName(QStringLiteral("comment"));
    m_comment->setTabChangesFocus(true);
    m_comment->setMinimumHeight(64);
    auto* commentLabel = new QLabel(gui::Text(6354, "&Comment:"), conditions);
    commentLabel->setBuddy(m_comment);
    m_picture = new QPushButton(conditions);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_picture->setIconSize(QSize(64, 64));
    m_picture->setFixedSize(84, 84);
    m_picture->setToolTip(gui::Text(6359, "Choose the condition's picture"));
    auto* pictureLabel = new QLabel(gui::Text(6360, "Click to change"), conditions);
    pictureLabel->setAlignment(Qt::AlignHCenter);
    pictureLabel->setForegroundRole(QPalette::PlaceholderText);
    conditionsLayout->addWidget(conditionLabel, 0, 0);
    conditionsLayout->addWidget(m_conditions, 0, 1);
    conditionsLayout->addWidget(commentLabel, 1, 0, Qt::AlignTop);
    conditionsLayout->addWidget(m_comment, 1, 1, 2, 1);
    conditionsLayout->addWidget(m_picture, 0, 2, 2, 1, Qt::AlignHCenter | Qt::AlignTop);
    conditionsLayout->addWidget(pictureLabel, 2, 2, Qt::AlignHCenter | Qt::AlignTop);
    conditionsLayout->setColumnStretch(1, 1);
    layout->addWidget(conditions);

    // The forecast: the horizon, and the pressure bands from fair to stormy,
    // each band with its picture, its lower threshold and its upper bound
    // (the threshold of the band above, shown again).
    auto* forecast = new QGroupBox(gui::Text(6361, "Forecast"), this);
    auto* forecastLayout = new QVBoxLayout(forecast);
    auto* horizon = new QHBoxLayout;
    m_delta = new QComboBox(forecast);
    m_delta->setObjectName(QStringLiteral("delta"));
    for (int hours : kHorizons)
        m_delta->addItem(gui::Format(6362, "{0} hours", {QString::number(hours)}), hours);
    auto* horizonLabel = new QLabel(gui::Text(6363, "Fo&recast the weather"), forecast);
    horizonLabel->setBuddy(m_delta);
    horizon->addWidget(horizonLabel);
    horizon->addWidget(m_delta);
    horizon->addWidget(
        new QLabel(gui::Text(6364, "ahead, from the projected pressure:"), forecast));
    horizon->addStretch();
    forecastLayout->addLayout(horizon);

    auto* bands = new QGridLayout;
    bands->setColumnStretch(4, 1);
    bands->setHorizontalSpacing(12);
    static const char* const kThresholdNames[4] = {"fair", "changeable", "unsettled", "stormy"};
    // Bands 0 to 3 get an "above" label, a threshold field and an upper-bound label in column 4.
    // Band 4, the lowest, has no threshold field, so its upper-bound label spans columns 2 to 4.
    for (int band = 0; band < 5; ++band) {
        m_previews[band] = new QLabel(forecast);
        m_previews[band]->setFixedSize(kPreviewSize, kPreviewSize);
        m_previews[band]->setAlignment(Qt::AlignCenter);
        bands->addWidget(m_previews[band], band, 0);
        bands->addWidget(new QLabel(weather::ConditionName(kBandCodes[band]), forecast), band, 1);
        if (band < 4) {
            bands->addWidget(new QLabel(gui::Text(6365, "above"), forecast), band, 2,
                             Qt::AlignRight);
            m_thresholds[band] = new CThreshold(forecast);
            m_thresholds[band]->setObjectName(QString::fromLatin1(kThresholdNames[band]));
            bands->addWidget(m_thresholds[band], band, 3);
            // Editing a threshold at once rewrites the "up to" label of the band below, from the
            // field's shown value.
            connect(m_thresholds[band], &QDoubleSpinBox::valueChanged, this,
                    [this] { ShowBands(); });
        }
        // m_upTo[0] is created, but ShowBands never fills it: the highest band has no upper bound.
        m_upTo[band] = new QLabel(forecast);
        m_upTo[band]->setForegroundRole(QPalette::PlaceholderText);
        bands->addWidget(m_upTo[band], band, band < 4 ? 4 : 2, 1, band < 4 ? 1 : 3);
    }
    forecastLayout->addLayout(bands);
    layout->addWidget(forecast);
    layout->addStretch();

    connect(m_conditions, &QComboBox::currentIndexChanged, this, [this] { ShowCondition(); });
    // As the user types, the comment is stored under the selected condition's code, so switching
    // conditions keeps earlier edits until Commit.
    connect(m_comment, &QPlainTextEdit::textChanged, this, [this] {
        m_comments[static_cast<size_t>(SelectedCode())] = m_comment->toPlainText().toStdString();
    });
    connect(m_picture, &QPushButton::clicked, this, [this] { ChoosePicture(); });
}

void CForecastPage::Load() {
    // The comments and pictures are copied first because ShowCondition and ShowPictures read the
    // page's arrays, not the options.
    for (int c = 0; c < kWeatherCodes; ++c) {
        m_comments[static_cast<size_t>(c)] = m_options.conditionComments[c];
        m_pictures[static_cast<size_t>(c)] = m_options.conditionPictures[c];
    }
    const float thresholds[4] = {m_options.sunnyLowPressure, m_options.heavyCloudyHighPressure,
                                 m_options.heavyCloudyLowPressure, m_options.heavyRainHighPressure};
    // Each Load can emit valueChanged and call ShowBands while later fields still hold old values;
    // the ShowBands call at the end leaves every label right.
    for (int i = 0; i < 4; ++i)
        m_thresholds[i]->Load(thresholds[i]);
    // A horizon the list does not offer shows as 12 hours.
    const int position = m_delta->findData(m_options.delta);
    // Commit then stores the 12 shown here, so an unlisted horizon such as 3 becomes 12 once the
    // dialog is confirmed.
    m_delta->setCurrentIndex(position >= 0 ? position : 1);
    {
        // Blocked so that the index change does not call ShowCondition. The call below runs it
        // exactly once, even when the index was already 0 and no signal would come.
        const QSignalBlocker blocker(m_conditions);
        m_conditions->setCurrentIndex(0);
    }
    ShowCondition();
    ShowPictures();
    ShowBands();
}

void CForecastPage::Commit() {
    for (int c = 0; c < kWeatherCodes; ++c) {
        m_options.conditionComments[c] = m_comments[static_cast<size_t>(c)];
        m_options.conditionPictures[c] = m_pictures[static_cast<size_t>(c)];
    }
    // Thresholds go back in the order Load read them (fair, changeable, unsettled, stormy), each
    // through Committed so that untouched values keep their precision.
    m_options.sunnyLowPressure = m_thresholds[0]->Committed();
    m_options.heavyCloudyHighPressure = m_thresholds[1]->Committed();
    m_options.heavyCloudyLowPressure = m_thresholds[2]->Committed();
    m_options.heavyRainHighPressure = m_thresholds[3]->Committed();
    m_options.delta = m_delta->currentData().toInt();
}

// The selected condition's comment and picture.
void CForecastPage::ShowCondition() {
    const size_t code = static_cast<size_t>(SelectedCode());
    {
        // Blocking stops setPlainText from firing the textChanged handler, which would write the
        // loaded text back into the array.
        const QSignalBlocker blocker(m_comment);
        m_comment->setPlainText(QString::fromStdString(m_comments[code]));
    }
    // A 64-pixel picture for the button's 64-pixel icon; without a picture file, the button shows
    // text instead of an icon.
    const QPixmap picture = Picture(m_pictures[code], 64);
    m_picture->setIcon(picture.isNull() ? QIcon() : QIcon(picture));
    m_picture->setText(picture.isNull() ? gui::Text(6366, "No picture") : QString());
}

void CForecastPage::ChoosePicture() {
    const size_t code = static_cast<size_t>(SelectedCode());
    // The file dialog opens in the folder of the condition's current picture; a cancelled dialog
    // returns an empty path and leaves the picture unchanged.
    const QString path = QFileDialog::getOpenFileName(
        this, gui::Text(6359, "Choose the condition's picture"),
        QFileInfo(QString::fromStdString(m_pictures[code])).path(),
        QStringLiteral("PNG (*.png);;JPEG (*.jpg *.jpeg);;GIF (*.gif)"));
    if (path.isEmpty())
        return;
    m_pictures[code] = path.toStdString();
    // Both refreshes are needed: the button shows the selected picture, and the list icons and
    // band previews may show the same code's picture.
    ShowCondition();
    ShowPictures();
}

// The list's icons and the forecast bands' previews.
void CForecastPage::ShowPictures() {
    // Each item's code comes from its data, so icons land on the right condition whatever the list
    // order.
    for (int i = 0; i < m_conditions->count(); ++i) {
        const QPixmap picture =
            Picture(m_pictures[static_cast<size_t>(m_conditions->itemData(i).toInt())], 22);
        m_conditions->setItemIcon(i, picture.isNull() ? QIcon() : QIcon(picture));
    }
    // The previews show the pictures of the codes in kBandCodes, so changing one of those pictures
    // shows here too.
    for (int band = 0; band < 5; ++band)
        m_previews[band]->setPixmap(
            Picture(m_pictures[static_cast<size_t>(kBandCodes[band])], kPreviewSize));
}

// Each band's upper bound is the threshold of the band above it.
void CForecastPage::ShowBands() {
    // m_upTo[b] shows band b-1's threshold with one decimal; with the fair field at 1020.0, band 1
    // reads "up to 1020.0 hPa".
    for (int band = 1; band < 5; ++band)
        m_upTo[band]->setText(gui::Format(
            6367, "up to {0} hPa", {QString::number(m_thresholds[band - 1]->value(), 'f', 1)}));
}

}  // namespace

// The page is parented to `parent`, whose destruction deletes it.
COptionsPage* MakeForecastPage(const OptionsPageContext& context, QWidget* parent) {
    return new CForecastPage(context, parent);
}
