/*
 * Builds the options dialog from a list of page descriptions. A row of category icons runs along
 * the top, and each page sits in its own scroll area, which the tab widget holds only while that
 * page's category is selected. The constructor makes every page, then loads them all. Selecting a
 * row rebuilds the tabs from m_pages, and the event filter spreads the icons again whenever the
 * list changes width. OK runs every page's Check, commits the pages by rank, writes the settings
 * and asks its questions through the replaceable Ask and Show hooks.
 */
#include "options/OptionsDialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "GuiText.h"
#include "Icons.h"
#include "NimbuloApp.h"
#include "ScreenFit.h"

namespace {

// Edge of the category icons in the list; drawn icons are painted at this size and at twice it for
// high-density screens.
constexpr int kIconSize = 32;

// One category's label (a string number plus its fallback), its theme icon name and the colour of
// the tile drawn when the theme cannot supply that icon.
struct Category {
    int text;
    const char* fallback;
    const char* icon;  // theme name
    QColor color;      // of the drawn icon when the theme has none
};

// Row i of the category list is category i, because the constructor adds these in array order and
// SelectCategory takes the row as the category.
const Category kCategories[kOptionsCategories] = {
    {64, "Program", "preferences-system", QColor(0x5e, 0x5c, 0x64)},
    {65, "Station", nullptr, QColor(0x35, 0x84, 0xe4)},  // the program's own icon
    {66, "FTP", "folder-remote", QColor(0xe6, 0x61, 0x00)},
    {67, "Web Server", "network-server", QColor(0x26, 0xa2, 0x69)},
    {69, "Weather Networks", "network-workgroup", QColor(0x91, 0x41, 0xac)},
    {68, "Graphs", "video-display", QColor(0xc0, 0x1c, 0x28)},
};

// A rounded tile with the category's first letter.
QIcon DrawnCategoryIcon(const Category& category, const QString& text) {
    // Paints one pixmap per size (32 and 64 px). The corner radius is size/5 (6.4 px at 32) and
    // the letter's pixel size is size*5/8 (20 at 32, 40 at 64).
    QIcon icon;
    for (int size : {kIconSize, kIconSize * 2}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(category.color);
        p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(size * 5 / 8);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text.left(1).toUpper());
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A category without a theme name (Station) takes the application icon; the others fall back to a
// drawn tile when the theme cannot supply their icon.
QIcon CategoryIcon(const Category& category, const QString& text) {
    if (category.icon == nullptr)
        return gui::AppIcon();
    // A theme that has the name only in a smaller size (or only under a
    // shorter name) would give a smaller picture than its neighbours' and
    // lift its label above theirs: the drawn icon stands in for it.
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(category.icon));
    const QSize wanted(kIconSize, kIconSize);
    // actualSize reports the size the icon would really have, up to the one asked for. A theme
    // holding only a 24 px picture answers 24x24, which differs from 32x32, so the drawn tile is
    // used instead.
    if (icon.isNull() || icon.actualSize(wanted) != wanted)
        return DrawnCategoryIcon(category, text);
    return icon;
}

}  // namespace

COptionsDialog::COptionsDialog(const OptionsPageContext& context,
                               std::vector<OptionsPageInfo> pages, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setWindowTitle(gui::Text(6197, "Nimbulo Options"));
    auto* column = new QVBoxLayout(this);
    // The category list reaches the dialog's edges.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_categories = new QListWidget(this);
    m_categories->setObjectName(QStringLiteral("categories"));
    // Icon mode in one row that does not wrap, with static items, so every category stays in a
    // single line across the top.
    m_categories->setViewMode(QListView::IconMode);
    m_categories->setFlow(QListView::LeftToRight);
    m_categories->setWrapping(false);
    m_categories->setMovement(QListView::Static);
    m_categories->setResizeMode(QListView::Adjust);
    m_categories->setIconSize(QSize(kIconSize, kIconSize));
    m_categories->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_categories->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_categories->setSelectionMode(QAbstractItemView::SingleSelection);
    m_categories->setWordWrap(true);
    m_categories->setTextElideMode(Qt::ElideNone);
    m_categories->setFrameShape(QFrame::NoFrame);
    m_categories->setBackgroundRole(QPalette::Base);
    for (const Category& category : kCategories) {
        const QString text = gui::Text(category.text, category.fallback);
        auto* item = new QListWidgetItem(CategoryIcon(category, text), text, m_categories);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    // Room for the icon plus two lines of label, since word wrap may split a long name such as
    // "Weather Networks". For example, a 16 px font height gives 32 + 32 + 18 = 82 px.
    const int rowHeight = kIconSize + m_categories->fontMetrics().height() * 2 + 18;
    m_categories->setFixedHeight(rowHeight);
    column->addWidget(m_categories);
    // Resizes of the list arrive in eventFilter, which widens or narrows the grid cells to share
    // the new width.
    m_categories->installEventFilter(this);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    body->setSpacing(10);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pages"));
    body->addWidget(m_tabs, 1);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &COptionsDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &COptionsDialog::reject);
    body->addWidget(m_buttons);
    column->addLayout(body, 1);

    // Every page exists and is loaded from the start; pages of other
    // categories wait hidden.
    for (OptionsPageInfo& info : pages) {
        // A factory may return null; such a page gets no Entry, so it never shows, is never
        // checked and is never committed.
        COptionsPage* page = info.make(m_context, this);
        if (page == nullptr)
            continue;
        auto* scroller = new QScrollArea(this);
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller->setWidget(page);
        scroller->hide();
        // The scroller is parented to the dialog, so it and its page live as long as the dialog,
        // even while no tab holds them.
        m_pages.push_back({std::move(info), page, scroller});
    }
    // Loading comes only after every page exists.
    for (Entry& entry : m_pages)
        entry.page->Load();

    // Connected before setCurrentRow(0). The row moves from none to 0, so the signal calls
    // SelectCategory(0), and since m_category starts at -1 it builds the first category's tabs.
    connect(m_categories, &QListWidget::currentRowChanged, this, &COptionsDialog::SelectCategory);
    m_categories->setCurrentRow(0);
    gui::ResizeToFit(this, QSize(820, 680));
}

// The tabs hold scrollers, not pages, so the current tab is matched against each entry's scroller.
// The result is null when there is no tab.
COptionsPage* COptionsDialog::CurrentPage() const {
    for (const Entry& entry : m_pages) {
        if (entry.scroller == m_tabs->currentWidget())
            return entry.page;
    }
    return nullptr;
}

// Linear search by tab title number; returns the first entry with that title.
COptionsPage* COptionsDialog::Page(int title) const {
    for (const Entry& entry : m_pages) {
        if (entry.info.title == title)
            return entry.page;
    }
    return nullptr;
}

int COptionsDialog::CurrentCategory() const {
    return m_category;
}

// The tabs become the pages of the category; its first page shows.
void COptionsDialog::SelectCategory(int category) {
    // Out-of-range rows and the category already shown are ignored. m_category is set before
    // setCurrentRow, so the currentRowChanged that setCurrentRow emits re-enters here and returns
    // at once.
    if (category < 0 || category >= kOptionsCategories || category == m_category)
        return;
    m_category = category;
    if (m_categories->currentRow() != category)
        m_categories->setCurrentRow(category);
    // clear removes the tabs without deleting the scrollers; each one is added again when its
    // category is chosen again.
    m_tabs->clear();
    for (Entry& entry : m_pages) {
        entry.scroller->hide();
        if (entry.info.category == category)
            m_tabs->addTab(entry.scroller, gui::Text(entry.info.title, entry.info.text));
    }
    // A category whose factories all returned null has no tabs, and then no current index is set.
    if (m_tabs->count() > 0)
        m_tabs->setCurrentIndex(0);
}

bool COptionsDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the category list are handled here; every event still goes on to the base
    // filter.
    if (watched == m_categories && event->type() == QEvent::Resize)
        LayOutCategories(static_cast<QResizeEvent*>(event)->size().width());
    return QDialog::eventFilter(watched, event);
}

// The categories share the list's width, which is the dialog's.
void COptionsDialog::LayOutCategories(int width) {
    // Each category gets an equal share of the width, for example 820 / 6 = 136 px. The max(1,
    // ...) guards keep an empty list from dividing by zero and the cell width from reaching zero.
    const int count = std::max(1, m_categories->count());
    m_categories->setGridSize(QSize(std::max(1, width / count), m_categories->height() - 2));
}

void COptionsDialog::accept() {
    // Every page checks its values first: nothing is committed while one
    // of them would be refused.
    for (const Entry& entry : m_pages) {
        // Pages are checked in m_pages order, the order of the list given to the constructor, so
        // the first complaining page in that order is the one shown.
        const QString complaint = entry.page->Check();
        if (complaint.isEmpty())
            continue;
        SelectCategory(entry.info.category);
        m_tabs->setCurrentWidget(entry.scroller);
        Show(complaint);
        return;
    }
    // A stable sort by commitRank keeps pages of equal rank in their list order.
    std::vector<const Entry*> order;
    for (const Entry& entry : m_pages)
        order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
        return a->info.commitRank < b->info.commitRank;
    });
    for (const Entry* entry : order)
        entry->page->Commit();

    CNBOptions& o = m_context.options;
    // A failed write only warns: the dialog still goes on with the settings already committed in
    // memory.
    if (!o.WriteSettings(false))
        Show(gui::Format(6198,
                         "The settings could not be written to {0}. They apply until Nimbulo "
                         "ends; check that the file and its folder can be written.",
                         {QString::fromStdString(o.GetSettingsPath())}));
    if (o.plugins[0].sourceList.empty() &&
        !Ask(gui::Text(29,
                       "No station data source is set for the first plugin: Nimbulo "
                       "will show no data.\nKeep these settings?")))
        return;
    if (o.stylesheet.empty() &&
        !Ask(gui::Text(30, "No stylesheet is chosen for new graph tabs.\nKeep these settings?")))
        return;
    // Emits finished with Accepted once every question was answered Yes or not asked.
    QDialog::accept();
}

// A hook set through SetQuestion replaces the message box; otherwise only the Yes button counts as
// agreement.
bool COptionsDialog::Ask(const QString& text) {
    if (m_ask)
        return m_ask(text);
    return QMessageBox::warning(this, QStringLiteral("Nimbulo"), text,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// A hook set through SetMessage replaces the warning box.
void COptionsDialog::Show(const QString& text) {
    if (m_show)
        m_show(text);
    else
        QMessageBox::warning(this, QStringLiteral("Nimbulo"), text);
}
