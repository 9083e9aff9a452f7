#include "PaneOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>

#include "GuiText.h"
#include "Icons.h"

namespace {

// Update types by list position, with the texts of the list.
struct UpdateEntry {
    int type;
    int textId;
    const char* text;
};
constexpr UpdateEntry kUpdateEntries[] = {
    {1, 6031, "Today"},         {9, 6032, "Yesterday"},     {8, 6033, "Yesterday and today"},
    {7, 6034, "This week"},     {10, 6035, "Last week"},    {2, 6036, "This month"},
    {11, 6037, "Last month"},   {3, 6038, "This year"},     {12, 6039, "Last year"},
    {5, 6040, "Last 24 hours"}, {6, 6041, "Last 48 hours"},
};
constexpr int kUpdateEntryCount = static_cast<int>(std::size(kUpdateEntries));

QToolButton* CommandButton(CPaneOptions* pane, int command, const QString& icon, int textId,
                           const char* text) {
    auto* button = new QToolButton(pane);
    button->setIcon(gui::ThemeIcon(icon));
    button->setToolTip(gui::Tip(textId, text));
    button->setAutoRaise(true);
    QObject::connect(button, &QToolButton::clicked, pane,
                     [pane, command] { emit pane->CommandRequested(command); });
    return button;
}

}  // namespace

int UpdateTypeAt(int position) {
    if (position < 0 || position >= kUpdateEntryCount)
        return kUpdateEntries[kUpdateEntryCount - 1].type;
    return kUpdateEntries[position].type;
}

int PositionOfUpdateType(int type) {
    for (int i = 0; i < kUpdateEntryCount; ++i)
        if (kUpdateEntries[i].type == type)
            return i;
    return kUpdateEntryCount - 1;
}

CPaneOptions::CPaneOptions(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);

    // Stylesheet.
    auto* styleBox = new QGroupBox(gui::Text(6010, "Stylesheet"), this);
    auto* styleLayout = new QVBoxLayout(styleBox);
    m_stylesheet = new QLineEdit(styleBox);
    m_stylesheet->setReadOnly(true);
    styleLayout->addWidget(m_stylesheet);
    auto* styleButtons = new QHBoxLayout;
    auto* choose = new QPushButton(gui::Caption(1007, "Choose…"), styleBox);
    choose->setToolTip(gui::Tip(1007, "Choose another stylesheet"));
    connect(choose, &QPushButton::clicked, this, [this] { emit CommandRequested(1007); });
    styleButtons->addWidget(choose);
    styleButtons->addStretch();
    styleButtons->addWidget(CommandButton(this, kPaneEditStylesheet,
                                          QStringLiteral("accessories-text-editor"), 1014,
                                          "Edit\nEdit the stylesheet"));
    styleButtons->addWidget(CommandButton(this, kPaneReloadStylesheet,
                                          QStringLiteral("view-refresh"), 1182,
                                          "Reload\nRead the stylesheet again from its file"));
    styleLayout->addLayout(styleButtons);
    layout->addWidget(styleBox);

    // Period: its kind, the custom bounds and the moves.
    auto* periodBox = new QGroupBox(gui::Text(6011, "Period"), this);
    auto* periodLayout = new QVBoxLayout(periodBox);
    m_kinds = new QButtonGroup(this);
    auto* kindsGrid = new QGridLayout;
    const struct {
        int textId;
        const char* text;
    } kinds[] = {{6012, "Day"}, {6013, "Week"}, {6014, "Month"}, {6015, "Year"}, {6016, "Custom"}};
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(gui::Text(kinds[i].textId, kinds[i].text), periodBox);
        m_kinds->addButton(radio, i);
        kindsGrid->addWidget(radio, i / 3, i % 3);
    }
    m_kinds->button(0)->setChecked(true);
    periodLayout->addLayout(kindsGrid);
    auto* bounds = new QFormLayout;
    m_start = new QDateTimeEdit(periodBox);
    m_end = new QDateTimeEdit(periodBox);
    for (QDateTimeEdit* edit : {m_start, m_end}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    bounds->addRow(gui::Text(6017, "From"), m_start);
    bounds->addRow(gui::Text(6018, "To"), m_end);
    periodLayout->addLayout(bounds);
    auto* moves = new QHBoxLayout;
    moves->addWidget(CommandButton(this, kPaneFirst, QStringLiteral("go-first"), 33000,
                                   "First Period\nShow the first period of the records"));
    moves->addWidget(CommandButton(this, kPanePrevious, QStringLiteral("go-previous"), 33001,
                                   "Previous Period\nShow the period before"));
    moves->addWidget(CommandButton(this, kPaneNext, QStringLiteral("go-next"), 33002,
                                   "Next Period\nShow the period after"));
    moves->addWidget(CommandButton(this, kPaneLast, QStringLiteral("go-last"), 33003,
                                   "Last Period\nShow the last period of the records"));
    moves->addStretch();
    auto* apply = new QPushButton(gui::Caption(2231, "Apply"), periodBox);
    apply->setToolTip(gui::Tip(2231, "Apply\nShow the period from the start to the end above"));
    connect(apply, &QPushButton::clicked, this,
            [this] { emit CommandRequested(kPaneApplyCustom); });
    moves->addWidget(apply);
    periodLayout->addLayout(moves);
    layout->addWidget(periodBox);

    // How the period follows the clock.
    auto* updateBox = new QGroupBox(gui::Text(6019, "Update"), this);
    auto* updateLayout = new QVBoxLayout(updateBox);
    m_updateType = new QComboBox(updateBox);
    for (const UpdateEntry& entry : kUpdateEntries)
        m_updateType->addItem(gui::Text(entry.textId, entry.text), entry.type);
    updateLayout->addWidget(m_updateType);
    m_autoUpdate = new QCheckBox(gui::Text(6020, "Automatic update"), updateBox);
    connect(m_autoUpdate, &QCheckBox::toggled, this,
            [this](bool on) { emit AutoUpdateToggled(on); });
    updateLayout->addWidget(m_autoUpdate);
    auto* now = new QPushButton(gui::ThemeIcon(QStringLiteral("view-refresh")),
                                gui::Caption(1005, "Update Now"), updateBox);
    now->setToolTip(gui::Tip(1005, "Update Now\nMove the period to the clock and draw it again"));
    connect(now, &QPushButton::clicked, this, [this] { emit CommandRequested(kPaneUpdateNow); });
    updateLayout->addWidget(now, 0, Qt::AlignRight);
    // A line of its own, so that no drawing time is cut by the button.
    m_renderTimeLabel = new QLabel(updateBox);
    m_renderTimeLabel->setObjectName(QStringLiteral("renderTime"));
    m_renderTimeLabel->setForegroundRole(QPalette::PlaceholderText);
    m_renderTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    updateLayout->addWidget(m_renderTimeLabel);
    layout->addWidget(updateBox);

    layout->addStretch();
    SetRenderTime(0);
    setMinimumWidth(kWidth);
}

int CPaneOptions::PeriodKindIndex() const {
    const int id = m_kinds->checkedId();
    return id < 0 ? 0 : id;
}

void CPaneOptions::SetPeriodKindIndex(int index) {
    if (QAbstractButton* button = m_kinds->button(index))
        button->setChecked(true);
}

uint32_t CPaneOptions::Start() const {
    return static_cast<uint32_t>(m_start->dateTime().toSecsSinceEpoch());
}

uint32_t CPaneOptions::End() const {
    return static_cast<uint32_t>(m_end->dateTime().toSecsSinceEpoch());
}

void CPaneOptions::SetPeriod(uint32_t start, uint32_t end) {
    m_start->setDateTime(QDateTime::fromSecsSinceEpoch(start));
    m_end->setDateTime(QDateTime::fromSecsSinceEpoch(end));
}

QString CPaneOptions::StylesheetPath() const {
    return m_stylesheet->text();
}

void CPaneOptions::SetStylesheetPath(const QString& path) {
    m_stylesheet->setText(path);
    m_stylesheet->setToolTip(path);
    m_stylesheet->setCursorPosition(static_cast<int>(path.size()));
}

int CPaneOptions::UpdateType() const {
    return UpdateTypeAt(m_updateType->currentIndex());
}

void CPaneOptions::SetUpdateType(int type) {
    m_updateType->setCurrentIndex(PositionOfUpdateType(type));
}

bool CPaneOptions::AutoUpdate() const {
    return m_autoUpdate->isChecked();
}

void CPaneOptions::SetAutoUpdate(bool on) {
    const QSignalBlocker blocker(m_autoUpdate);
    m_autoUpdate->setChecked(on);
}

void CPaneOptions::SetRenderTime(int milliseconds) {
    m_renderTime = milliseconds;
    m_renderTimeLabel->setText(
        gui::Format(6021, "Drawn in {0} ms", {QString::number(milliseconds)}));
}
