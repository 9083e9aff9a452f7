/*
 * Builds the FTP exports page: a start-up check box and three lists, for graph, data and folder
 * exports, each with Add, Edit and Remove buttons. All three lists are views of the single
 * m_options.exports vector. Refill rebuilds them and stamps each item with its entry's position in
 * that vector, and SelectedIndex maps a selection back to that position. Add, Edit and Remove
 * change the vector through RunEntryDialog and then call Refill. The dialog runner is a
 * replaceable function, so the same code paths can run without a modal dialog.
 */
#include "TabFtpExports.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "FtpDataProperty.h"
#include "FtpDirectoryProperty.h"
#include "FtpGraphicProperty.h"
#include "GuiText.h"
#include "Icons.h"
#include "NBOptions.h"
#include "PublishingPages.h"

namespace {

// Counts the entries of one type and is used to number a new entry's default file name. For
// example, with two graph entries already present, the next one is offered as "graph3.jpg".
int CountOfType(const std::vector<ExportEntry>& entries, int type) {
    int count = 0;
    for (const ExportEntry& e : entries)
        count += e.type == type ? 1 : 0;
    return count;
}

}  // namespace

CTabFTPExports::CTabFTPExports(const OptionsPageContext& context, QWidget* parent)
    : COptionsPage(parent), m_options(context.options) {
    // By default the entry dialog runs modally and counts only Accepted as confirmation;
    // SetDialogRunner replaces this function.
    m_runDialog = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };

    auto* layout = new QVBoxLayout(this);
    m_atStartup = new QCheckBox(gui::Text(6252, "&Start the FTP exports with the program"), this);
    m_atStartup->setObjectName(QStringLiteral("exportsAtStartup"));
    layout->addWidget(m_atStartup);

    struct Box {
        Kind kind;
        int titleId;
        const char* title;
    };
    for (const Box& b :
         {Box{kGraph, 6253, "Graphs"}, Box{kData, 6254, "Data"}, Box{kFolder, 6255, "Folders"}}) {
        auto* box = new QGroupBox(gui::Text(b.titleId, b.title), this);
        BuildKind(b.kind, box);
        layout->addWidget(box, 1);
    }
}

void CTabFTPExports::BuildKind(Kind kind, QWidget* box) {
    // The names are indexed by the Kind value (0, 1 and 4), so slots 2 and 3 are unused padding.
    // The names prefix the widgets' object names, such as "graphList", "dataAdd" or
    // "folderRemove".
    static const char* const kNames[] = {"graph", "data", "", "", "folder"};
    const QString name = QString::fromLatin1(kNames[kind]);
    KindControls& c = Controls(kind);
    auto* layout = new QHBoxLayout(box);
    c.list = new QListWidget(box);
    c.list->setObjectName(name + QStringLiteral("List"));
    // At least four text lines tall.
    c.list->setMinimumHeight(c.list->fontMetrics().height() * 4);
    layout->addWidget(c.list, 1);

    auto* buttons = new QVBoxLayout;
    auto* add =
        new QPushButton(gui::ThemeIcon(QStringLiteral("list-add")), gui::Text(6256, "&Add…"), box);
    add->setObjectName(name + QStringLiteral("Add"));
    c.edit = new QPushButton(gui::ThemeIcon(QStringLiteral("document-properties")),
                             gui::Text(6257, "&Edit…"), box);
    c.edit->setObjectName(name + QStringLiteral("Edit"));
    c.remove = new QPushButton(gui::ThemeIcon(QStringLiteral("list-remove")),
                               gui::Text(6258, "&Remove"), box);
    c.remove->setObjectName(name + QStringLiteral("Remove"));
    buttons->addWidget(add);
    buttons->addWidget(c.edit);
    buttons->addWidget(c.remove);
    buttons->addStretch();
    layout->addLayout(buttons);

    // Each lambda captures its kind, so one set of handlers serves all three lists.
    connect(add, &QPushButton::clicked, this, [this, kind] { Add(kind); });
    connect(c.edit, &QPushButton::clicked, this, [this, kind] { Edit(kind); });
    connect(c.remove, &QPushButton::clicked, this, [this, kind] { Remove(kind); });
    connect(c.list, &QListWidget::itemDoubleClicked, this, [this, kind] { Edit(kind); });
    connect(c.list, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
}

CTabFTPExports::KindControls& CTabFTPExports::Controls(Kind kind) {
    // Any value other than kGraph or kData selects the folder controls.
    return kind == kGraph ? m_graph : kind == kData ? m_data : m_folder;
}

const CTabFTPExports::KindControls& CTabFTPExports::Controls(Kind kind) const {
    return kind == kGraph ? m_graph : kind == kData ? m_data : m_folder;
}

QListWidget* CTabFTPExports::List(Kind kind) const {
    return Controls(kind).list;
}

void CTabFTPExports::Load() {
    m_atStartup->setChecked(m_options.exportsAtStartup != 0);
    Refill();
}

void CTabFTPExports::Commit() {
    m_options.exportsAtStartup = m_atStartup->isChecked() ? 1 : 0;
}

// Clearing the lists also drops their selections; the UpdateButtons call at the end then disables
// Edit and Remove until the user selects again.
void CTabFTPExports::Refill() {
    for (Kind kind : {kGraph, kData, kFolder})
        Controls(kind).list->clear();
    // The counter i runs over every entry, including the skipped ones, so the stored index is
    // always the entry's real position. For example, in [graph, type 3, folder] the folder item
    // carries 2.
    for (size_t i = 0; i < m_options.exports.size(); ++i) {
        const ExportEntry& e = m_options.exports[i];
        QListWidget* list = nullptr;
        QString text;
        switch (e.type) {
            case kGraph:
            case kData:
                list = Controls(static_cast<Kind>(e.type)).list;
                text = QString::fromStdString(e.remoteFile);
                break;
            case kFolder:
                list = m_folder.list;
                text = QString::fromStdString(e.localDirectory);
                break;
            default: continue;  // an entry the exports ignore stays in the settings unseen
        }
        auto* item = new QListWidgetItem(text, list);
        // SelectedIndex reads this index, and Edit uses it to find the edited entry's new row.
        item->setData(Qt::UserRole, static_cast<int>(i));
        // A folder item shows only its local directory, so the tooltip adds the remote one.
        if (e.type == kFolder)
            item->setToolTip(
                QString::fromStdString(e.localDirectory + "  →  " + e.remoteDirectory));
    }
    UpdateButtons();
}

void CTabFTPExports::UpdateButtons() {
    // Edit and Remove are enabled only while their own list has a selection.
    for (Kind kind : {kGraph, kData, kFolder}) {
        KindControls& c = Controls(kind);
        const bool selected = !c.list->selectedItems().isEmpty();
        c.edit->setEnabled(selected);
        c.remove->setEnabled(selected);
    }
}

int CTabFTPExports::SelectedIndex(Kind kind) const {
    const QList<QListWidgetItem*> selected = Controls(kind).list->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int index = selected.first()->data(Qt::UserRole).toInt();
    // The index is checked against the current vector size, so an item whose index is out of range
    // counts as no selection.
    return index >= 0 && static_cast<size_t>(index) < m_options.exports.size() ? index : -1;
}

// The graph and data dialogs also receive the configured folders, while the folder dialog does
// not. Any type other than graph or data opens the folder dialog. `entry` is overwritten only when
// the dialog is confirmed.
bool CTabFTPExports::RunEntryDialog(ExportEntry& entry) {
    const CNBOptions::Folders& folders = m_options.GetFolders();
    if (entry.type == kGraph) {
        CFTPGraphicProperty dialog(entry, folders, this);
        if (!m_runDialog(dialog))
            return false;
        entry = dialog.Entry();
    } else if (entry.type == kData) {
        CFTPDataProperty dialog(entry, folders, this);
        if (!m_runDialog(dialog))
            return false;
        entry = dialog.Entry();
    } else {
        CFTPDirectoryProperty dialog(entry, this);
        if (!m_runDialog(dialog))
            return false;
        entry = dialog.Entry();
    }
    return true;
}

void CTabFTPExports::Add(Kind kind) {
    // Every new entry starts at a 30-unit interval with both run times at 0. Graph and data
    // entries also get a range of 30 and a numbered default file name, and a graph entry takes the
    // current stylesheet.
    ExportEntry entry;
    entry.type = kind;
    entry.updateInterval = 30;
    entry.nextRun = entry.lastRun = 0;
    const int number = CountOfType(m_options.exports, kind) + 1;
    switch (kind) {
        case kGraph:
            entry.format = 0;
            entry.range = 30;
            entry.remoteFile = "graph" + std::to_string(number) + ".jpg";
            entry.stylesheet = m_options.stylesheet;
            break;
        case kData:
            entry.format = kDataFormatText;
            entry.range = 30;
            entry.remoteFile = "data" + std::to_string(number) + ".txt";
            break;
        case kFolder:
            entry.format = 0;
            entry.range = 0;
            break;
    }
    // When the dialog is cancelled, nothing is added.
    if (!RunEntryDialog(entry))
        return;
    m_options.exports.push_back(std::move(entry));
    Refill();
}

void CTabFTPExports::Edit(Kind kind) {
    const int index = SelectedIndex(kind);
    if (index < 0)
        return;
    // The dialog edits a copy, so cancelling leaves the stored entry untouched.
    ExportEntry entry = m_options.exports[static_cast<size_t>(index)];
    if (!RunEntryDialog(entry))
        return;
    m_options.exports[static_cast<size_t>(index)] = std::move(entry);
    // Refill rebuilds the items and loses the selection. Editing does not move entries, so the
    // edited entry's stored index still matches and its row can be found again.
    Refill();
    // Keep the edited entry selected.
    QListWidget* list = Controls(kind).list;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toInt() == index)
            list->setCurrentRow(row);
}

void CTabFTPExports::Remove(Kind kind) {
    const int index = SelectedIndex(kind);
    if (index < 0)
        return;
    // Erasing shifts every later entry down by one position, and Refill then re-stamps every item
    // with its new index.
    m_options.exports.erase(m_options.exports.begin() + index);
    Refill();
}

COptionsPage* MakeFtpExportsPage(const OptionsPageContext& context, QWidget* parent) {
    return new CTabFTPExports(context, parent);
}
