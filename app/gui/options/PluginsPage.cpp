/*
 * Builds and drives the plugins page. Each source slot is a group with a plugin list, a use check
 * on slots 1 and 2, and a source list with its buttons. Load fills each slot from the stored
 * options and from the plugin name the core reports. The buttons and lists change each slot's Slot
 * state, and Refresh copies that state into the widgets. Commit writes it back as a plugin name
 * and a source list ending in ';'. All core calls except the plugin options dialog go through
 * RunCore, whose pending count keeps the groups disabled until the last answer arrives and then
 * emits Idle.
 */
#include "options/PluginsPage.h"

#include <strings.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "GuiText.h"
#include "Icons.h"
#include "NimbuloApp.h"
#include "RenderJob.h"

namespace {

// The selector for each slot index, which the core calls for that slot take.
constexpr int kSelectors[CPluginsPage::kSlots] = {kSource0, kSource1, kSource2};
// A folder source: every file in the folder.
const char* const kFolderPattern = "*.*";

// The plugin's name without its extension, for the readers the page treats
// apart (a database table instead of files; one file only).
bool IsPlugin(const QString& file, const char* name) {
    // completeBaseName drops only the last extension and the match ignores case, so "odbc.so"
    // matches "ODBC".
    return QFileInfo(file).completeBaseName().compare(QLatin1String(name), Qt::CaseInsensitive) ==
           0;
}

// A stored plugin name as the settings reader resolves it: the file name,
// with ".dll" read as ".so".
QString StoredPluginName(const std::string& stored) {
    // Only the file name is kept, so a stored path "x/CSV.dll" becomes "CSV.so", a name the plugin
    // list can find.
    QString name = QFileInfo(QString::fromStdString(stored)).fileName();
    if (name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        name = name.chopped(4) + QStringLiteral(".so");
    return name;
}

// The sources of a stored list ("a;b;"), without empty pieces.
std::vector<std::string> SplitSources(const std::string& list) {
    // Empty pieces are skipped, so "a;;b;" gives a and b, and an empty list gives nothing.
    std::vector<std::string> sources;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            sources.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return sources;
}

// The time of a source's first record, asked on a context of its own.
// False when the slot holds no plugin (the core cannot say).
bool FirstRecordTime(CCoreInterface* core, int common, int selector, const std::string& source,
                     uint32_t* first) {
    // Selecting the source on a clone leaves the shared plain context untouched. The clone is
    // freed on both the normal and the throwing path.
    const int clone = core->CloneContext(common, kContextPlain);
    try {
        core->Control(clone, kCmdSource | selector, 0, const_cast<char*>(source.c_str()));
        SourceRange range{0, 0};
        // A nonzero answer means the core could place the source. Otherwise range.first keeps its
        // initial 0, which is still written to first.
        const bool known = core->Inquire(clone, kCmdSourceRange | selector, 0, &range) != 0;
        core->FreeContext(clone);
        *first = range.first;
        return known;
    } catch (...) {
        core->FreeContext(clone);
        throw;
    }
}

}  // namespace

CPluginsPage::CPluginsPage(const OptionsPageContext& context, const PluginCoreAccess& access,
                           QWidget* parent)
    : COptionsPage(parent), m_app(context.app), m_options(context.options), m_access(access) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    for (int slot = 0; slot < kSlots; ++slot) {
        m_slots[slot].selector = kSelectors[slot];
        BuildSlot(slot, this);
        column->addWidget(m_slots[slot].group);
    }
}

void CPluginsPage::BuildSlot(int slot, QWidget* parent) {
    Slot& s = m_slots[slot];
    const QString tag = QString::number(slot + 1);
    s.group = new QGroupBox(gui::Format(6185, "Station plugin {0}", {tag}), parent);
    auto* grid = new QGridLayout(s.group);
    grid->setHorizontalSpacing(8);
    auto* top = new QHBoxLayout;
    // Slot 0 gets no use check, which is why IsUsed treats slot 0 as always used.
    if (slot > 0) {
        s.use = new QCheckBox(gui::Text(6186, "Use:"), s.group);
        s.use->setObjectName(QStringLiteral("pluginUsed") + tag);
        connect(s.use, &QCheckBox::clicked, this, [this, slot] { OnUseClicked(slot); });
        top->addWidget(s.use);
    }
    s.plugin = new QComboBox(s.group);
    s.plugin->setObjectName(QStringLiteral("plugin") + tag);
    s.plugin->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only on a user's choice, so the setCurrentIndex calls in Load and
    // ChoosePlugin do not load a plugin through this connection.
    connect(s.plugin, &QComboBox::activated, this,
            [this, slot](int) { ChoosePlugin(slot, m_slots[slot].plugin->currentText()); });
    top->addWidget(s.plugin, 1);
    s.options = new QPushButton(gui::ThemeIcon(QStringLiteral("preferences-other")),
                                gui::Text(6187, "Plugin Options…"), s.group);
    s.options->setObjectName(QStringLiteral("pluginOptions") + tag);
    connect(s.options, &QPushButton::clicked, this, [this, slot] { ShowPluginOptions(slot); });
    top->addWidget(s.options);
    grid->addLayout(top, 0, 0, 1, 2);

    s.sources = new QListWidget(s.group);
    s.sources->setObjectName(QStringLiteral("sources") + tag);
    s.sources->setMinimumHeight(s.sources->fontMetrics().height() * 3 + 12);
    s.sources->setMaximumHeight(s.sources->fontMetrics().height() * 4 + 12);
    s.sources->setTextElideMode(Qt::ElideMiddle);
    grid->addWidget(s.sources, 1, 0);
    auto* buttons = new QVBoxLayout;
    s.add = new QPushButton(gui::ThemeIcon(QStringLiteral("list-add")),
                            gui::Text(6188, "Add File…"), s.group);
    s.add->setObjectName(QStringLiteral("addSource") + tag);
    s.addFolder = new QPushButton(gui::ThemeIcon(QStringLiteral("folder-open")),
                                  gui::Text(6189, "Add Folder…"), s.group);
    s.addFolder->setObjectName(QStringLiteral("addFolder") + tag);
    s.remove = new QPushButton(gui::ThemeIcon(QStringLiteral("list-remove")),
                               gui::Text(6190, "Remove"), s.group);
    s.remove->setObjectName(QStringLiteral("removeSource") + tag);
    for (QPushButton* b : {s.add, s.addFolder, s.remove})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 1);
    grid->setColumnStretch(0, 1);
    connect(s.add, &QPushButton::clicked, this, [this, slot] { AskForSource(slot); });
    connect(s.addFolder, &QPushButton::clicked, this, [this, slot] { AskForFolder(slot); });
    // currentRow is -1 when nothing is selected, and RemoveSource ignores that.
    connect(s.remove, &QPushButton::clicked, this,
            [this, slot] { RemoveSource(slot, m_slots[slot].sources->currentRow()); });
}

// The plugins of the home's folder and of the shipped one, each name once.
QStringList CPluginsPage::FindPlugins() const {
    // The home folder is read first, so a name found in both folders is listed once, among the
    // home's names. Only file names are kept; FindPlugin resolves the path when loading.
    QStringList names;
    const QStringList folders = {QString::fromStdString(m_app.GetPluginsFolder()),
                                 QString::fromStdString(m_app.GetPaths().shipped + "Plugins/")};
    for (const QString& folder : folders) {
        for (const QString& file :
             QDir(folder).entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name)) {
            if (!names.contains(file))
                names << file;
        }
    }
    return names;
}

void CPluginsPage::Load() {
    const QStringList plugins = FindPlugins();
    for (int slot = 0; slot < kSlots; ++slot) {
        Slot& s = m_slots[slot];
        // The loaded name is read from the core directly here, not through the render job.
        s.loaded = m_app.GetCore()->GetPluginName(s.selector);
        s.map.clear();
        s.folder = false;
        s.plugin->clear();
        s.plugin->addItems(plugins);
        const QString stored = StoredPluginName(m_options.plugins[slot].plugin);
        // MatchStartsWith picks the first plugin whose name begins with the stored name. With no
        // match, slot 1 or 2 is left unused and the first plugin is shown.
        int index = stored.isEmpty() ? -1 : s.plugin->findText(stored, Qt::MatchStartsWith);
        if (slot > 0)
            s.use->setChecked(index >= 0);
        s.plugin->setCurrentIndex(index >= 0 ? index : 0);
        // This makes Load act on the core. A checked slot's plugin is loaded unless the core
        // already holds it, and an unchecked slot's loaded plugin is unloaded.
        if (slot > 0)
            OnUseClicked(slot);
        // For file sources ParseSources answers later through the render job, so the list stays
        // empty until that work is done. Refresh then runs again.
        ParseSources(slot, m_options.plugins[slot].sourceList);
        Refresh(slot);
    }
}

QString CPluginsPage::Check() const {
    if (IsBusy())
        return gui::Text(6191,
                         "Nimbulo is still asking the station plugins about their "
                         "sources. Try again in a moment.");
    // The first slot's empty source has its own warning at confirmation.
    for (int slot = 1; slot < kSlots; ++slot) {
        const Slot& s = m_slots[slot];
        // The first failing slot's message is returned, so slot 1 is reported before slot 2.
        if (IsUsed(slot) && !ChosenPlugin(slot).isEmpty() && s.map.empty())
            return gui::Format(6192,
                               "Station plugin {0} ({1}) has no source: add a file or a "
                               "folder, or stop using it.",
                               {QString::number(slot + 1), ChosenPlugin(slot)});
    }
    return {};
}

void CPluginsPage::Commit() {
    for (int slot = 0; slot < kSlots; ++slot) {
        const Slot& s = m_slots[slot];
        PluginSlot& stored = m_options.plugins[slot];
        // Without any plugin to choose from, the stored name stays.
        if (s.plugin->count() > 0)
            stored.plugin = IsUsed(slot) ? ChosenPlugin(slot).toStdString() : std::string();
        // Sources are written for used and unused slots alike, in key order (first-record time),
        // each followed by ';'. Two sources give "a;b;", which SplitSources reads back.
        std::string list;
        for (const auto& entry : s.map)
            list += entry.second + ";";
        stored.sourceList = list;
    }
}

bool CPluginsPage::IsUsed(int slot) const {
    return slot == 0 || m_slots[slot].use->isChecked();
}

QString CPluginsPage::ChosenPlugin(int slot) const {
    return m_slots[slot].plugin->currentText();
}

QStringList CPluginsPage::Sources(int slot) const {
    QStringList sources;
    for (int row = 0; row < m_slots[slot].sources->count(); ++row)
        sources << m_slots[slot].sources->item(row)->text();
    return sources;
}

void CPluginsPage::Refresh(int slot) {
    Slot& s = m_slots[slot];
    const bool used = IsUsed(slot);
    s.sources->clear();
    // An unused slot shows no sources but keeps its map, so checking it again brings them back.
    if (used) {
        for (const auto& entry : s.map)
            s.sources->addItem(QString::fromStdString(entry.second));
    }
    // Folder mode ends once its only entry is removed.
    if (s.map.empty())
        s.folder = false;
    const QString plugin = ChosenPlugin(slot);
    const bool table = IsPlugin(plugin, "ODBC");
    // Add is off in folder mode, and for the ODBC plugin once one table is listed. Add Folder is
    // also off for ODBC, and for CSV on slots 1 and 2.
    s.add->setEnabled(used && !s.folder && !(table && !s.map.empty()));
    s.remove->setEnabled(used && !s.map.empty());
    s.addFolder->setEnabled(used && !table && !s.folder && !(slot > 0 && IsPlugin(plugin, "CSV")));
    s.plugin->setEnabled(used);
    s.sources->setEnabled(used);
    s.options->setEnabled(used);
}

// The use check of slot 1 or 2: set, the slot's plugin is loaded as chosen;
// cleared, it is unloaded at once. The slot's sources are kept either way.
void CPluginsPage::OnUseClicked(int slot) {
    Slot& s = m_slots[slot];
    if (s.use->isChecked()) {
        Refresh(slot);
        ChoosePlugin(slot, ChosenPlugin(slot));
        return;
    }
    Refresh(slot);
    if (s.loaded.empty())
        return;
    const int selector = s.selector;
    auto loaded = std::make_shared<std::string>();
    // The name is read back from the core after unloading, so loaded holds whatever the core still
    // reports. With no failed callback, a throw leaves loaded as it was.
    RunCore(
        [selector, loaded](CCoreInterface* core) {
            core->UnloadPlugin(selector);
            *loaded = core->GetPluginName(selector);
        },
        [this, slot, loaded] { m_slots[slot].loaded = *loaded; });
}

void CPluginsPage::SetSlotUsed(int slot, bool used) {
    if (slot <= 0 || slot >= kSlots || m_slots[slot].use->isChecked() == used)
        return;
    m_slots[slot].use->setChecked(used);
    OnUseClicked(slot);
}

// A plugin chosen in the list is loaded at once unless the slot holds it
// already; the slot's sources were the old plugin's and are dropped.
void CPluginsPage::ChoosePlugin(int slot, const QString& name) {
    Slot& s = m_slots[slot];
    const int index = s.plugin->findText(name);
    // The combo box follows a choice made through this method, as when it is called from
    // SetSlotUsed or a test.
    if (index >= 0 && index != s.plugin->currentIndex())
        s.plugin->setCurrentIndex(index);
    const std::string chosen = name.toStdString();
    // The plugin counts as held when loaded contains the chosen name, and then it is not loaded
    // again. An empty name only refreshes.
    if (chosen.empty() || s.loaded.find(chosen) != std::string::npos) {
        Refresh(slot);
        return;
    }
    const int selector = s.selector;
    const std::string path = m_app.FindPlugin(chosen);
    // Each slot has its own trace log, which is handed to the core for the load. The error text
    // names that slot's log channel.
    CTraceLog* log = &m_app.GetPluginLog(slot);
    auto loaded = std::make_shared<std::string>();
    auto ok = std::make_shared<bool>(false);
    const std::string channel = "Plugin " + std::to_string(slot + 1);
    // The name the core reports after the attempt is stored on success and on failure alike. Only
    // success clears the map and folder mode.
    RunCore(
        [selector, path, log, loaded, ok, channel](CCoreInterface* core) {
            *ok = core->LoadPlugin(selector, path.c_str(), log) != 0;
            *loaded = core->GetPluginName(selector);
            if (!*ok)
                throw CCoreException(0, "The station plugin " + path +
                                            " could not be loaded: the log viewer's " + channel +
                                            " channel says why.");
        },
        [this, slot, loaded] {
            Slot& done = m_slots[slot];
            done.loaded = *loaded;
            done.map.clear();
            done.folder = false;
            Refresh(slot);
        },
        [this, slot, loaded] { m_slots[slot].loaded = *loaded; });
}

void CPluginsPage::ParseSources(int slot, const std::string& list) {
    Slot& s = m_slots[slot];
    const std::vector<std::string> sources = SplitSources(list);
    s.map.clear();
    // A folder pattern anywhere in the stored text switches to folder mode without asking the
    // core. Every piece gets key 0, and emplace keeps the first of equal keys, so only the first
    // piece stays.
    if (list.find(kFolderPattern) != std::string::npos) {
        s.folder = true;
        for (const std::string& source : sources)
            s.map.emplace(0, source);
        return;
    }
    s.folder = false;
    if (sources.empty())
        return;
    const int common = m_app.GetContextId(kContextPlain);
    const int selector = s.selector;
    auto found = std::make_shared<std::map<uint32_t, std::string>>();
    RunCore(
        [common, selector, sources, found](CCoreInterface* core) {
            uint32_t ordinal = 0;
            for (const std::string& source : sources) {
                // ordinal counts from 1 over all pieces, so the third piece falls back to key 3
                // when its first-record time is unknown.
                ++ordinal;
                try {
                    uint32_t first = 0;
                    // Without a plugin the core cannot place a source: it
                    // keeps its place in the list rather than being lost.
                    if (!FirstRecordTime(core, common, selector, source, &first))
                        first = ordinal;
                    // With equal keys the first source wins, so a later source with the same
                    // first-record time is dropped.
                    found->emplace(first, source);
                } catch (const CCoreException&) {
                    // A source the plugin cannot read is left out.
                }
            }
        },
        [this, slot, found] {
            // The map is replaced only when the work succeeds. On a throw it stays as cleared
            // above, so the slot shows no sources.
            m_slots[slot].map = *found;
            Refresh(slot);
        });
}

void CPluginsPage::AddSource(int slot, const QString& source) {
    if (source.isEmpty())
        return;
    const int common = m_app.GetContextId(kContextPlain);
    const int selector = m_slots[slot].selector;
    const std::string text = source.toStdString();
    auto first = std::make_shared<uint32_t>(0);
    RunCore(
        [common, selector, text, first](CCoreInterface* core) {
            if (!FirstRecordTime(core, common, selector, text, first.get()))
                throw CCoreException(0,
                                     "No station plugin is loaded in this slot: choose one "
                                     "that loads, then add its sources.");
        },
        [this, slot, text, first, source] {
            Slot& s = m_slots[slot];
            // emplace fails when another source already has this first-record time. The message
            // names that source, looked up by the same key.
            if (!s.map.emplace(*first, text).second) {
                Show(gui::Format(6193,
                                 "{0} is not added: its first record is at the same time as "
                                 "that of {1}, which is listed already.",
                                 {source, QString::fromStdString(s.map[*first])}));
            }
            Refresh(slot);
        });
}

void CPluginsPage::AddFolder(int slot, const QString& folder) {
    if (folder.isEmpty())
        return;
    Slot& s = m_slots[slot];
    std::string text = folder.toStdString();
    if (text.back() != '/')
        text += '/';
    text += kFolderPattern;
    // No core call is made: the folder replaces every source under key 0.
    s.folder = true;
    s.map.clear();
    s.map.emplace(0, text);
    Refresh(slot);
}

void CPluginsPage::RemoveSource(int slot, int row) {
    Slot& s = m_slots[slot];
    if (row < 0 || row >= static_cast<int>(s.map.size()))
        return;
    // Rows match map order because Refresh lists the map in key order, so row 1 erases the
    // second-earliest source.
    s.map.erase(std::next(s.map.begin(), row));
    Refresh(slot);
}

void CPluginsPage::AskForSource(int slot) {
    QString source;
    // ODBC reads a table instead of files, so a table name is asked for. Cancelling either dialog
    // gives empty text, which AddSource ignores.
    if (IsPlugin(ChosenPlugin(slot), "ODBC")) {
        source = QInputDialog::getText(this, gui::Text(6194, "Database Table"),
                                       gui::Text(6195, "Name of the table:"))
                     .trimmed();
    } else {
        source = QFileDialog::getOpenFileName(this, gui::Text(37, "Station data"), {},
                                              gui::Text(6115, "All files (*)"));
    }
    AddSource(slot, source);
}

void CPluginsPage::AskForFolder(int slot) {
    AddFolder(slot, QFileDialog::getExistingDirectory(this, gui::Text(37, "Station data")));
}

// The plugin's own options dialog, from the window thread as plugins expect.
void CPluginsPage::ShowPluginOptions(int slot) {
    const Slot& s = m_slots[slot];
    if (s.loaded.empty()) {
        Show(gui::Text(6196, "No station plugin is loaded in this slot."));
        return;
    }
    // This call goes to the core directly, not through RunCore, so it does not change m_pending.
    m_app.GetCore()->ShowPluginOptions(s.selector);
}

void CPluginsPage::RunCore(CoreWork work, std::function<void()> done,
                           std::function<void()> failed) {
    // Only the first call in flight disables the groups; later calls just raise the count.
    if (m_pending++ == 0) {
        for (Slot& s : m_slots)
            s.group->setEnabled(false);
    }
    CRenderJob::Request request;
    request.work = std::move(work);
    request.delayMs = 1000;
    // If the page is deleted before the answer arrives, the QPointer is null and the callback
    // returns at once, leaving m_pending untouched.
    QPointer<CPluginsPage> self(this);
    request.done = [self, done = std::move(done),
                    failed = std::move(failed)](const CRenderJob::Outcome& outcome) {
        if (self == nullptr)
            return;
        if (outcome.ok) {
            done();
        } else {
            if (failed)
                failed();
            self->Show(QString::fromStdString(outcome.message));
        }
        // The groups are enabled again and Idle is emitted only when every call in flight has been
        // answered.
        if (--self->m_pending == 0) {
            for (Slot& s : self->m_slots)
                s.group->setEnabled(true);
            emit self->Idle();
        }
    };
    m_access.job->Submit(std::move(request));
}

void CPluginsPage::Show(const QString& text) {
    // A sink set by SetMessageSink receives the text instead of a modal message box.
    if (m_sink)
        m_sink(text);
    else
        QMessageBox::warning(this, QStringLiteral("Nimbulo"), text);
}

COptionsPage* MakePluginsPage(const OptionsPageContext& context, const PluginCoreAccess& access,
                              QWidget* parent) {
    // The page is created with parent as its Qt parent and handed back as a COptionsPage.
    return new CPluginsPage(context, access, parent);
}
