// The plugins page: the station plugin of each of the three source slots and
// the sources it reads. Choosing a plugin loads it into the core at once, and
// clearing the use of the second or third slot unloads its plugin at once;
// neither is undone by Cancel. Each source is listed by the time of its first
// record (asked from the core on a context of its own), so that the sources
// of a slot read as one continuous station in time order and a source that
// starts when a listed one starts is not added twice. A folder ("…/*.*")
// stands for every file in it and replaces the slot's other sources.
//
// Every core call of the page runs through the render job: none overlaps a
// tab's drawing and the window never waits on the core. While calls are on
// their way the slots are disabled and the page refuses to be committed.
#pragma once

#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "options/OptionsPages.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;

class CPluginsPage : public COptionsPage {
    Q_OBJECT

  public:
    static constexpr int kSlots = 3;

    CPluginsPage(const OptionsPageContext& context, const PluginCoreAccess& access,
                 QWidget* parent);

    void Load() override;
    QString Check() const override;
    void Commit() override;

    // What the page's buttons do once their dialog gave a text (a file, a
    // table name, a folder), for slot 0, 1 or 2.
    void AddSource(int slot, const QString& source);
    void AddFolder(int slot, const QString& folder);
    void RemoveSource(int slot, int row);
    // The plugin list's choice and the use check of slot 1 or 2, as the
    // user makes them.
    void ChoosePlugin(int slot, const QString& name);
    void SetSlotUsed(int slot, bool used);

    // The sources listed on screen, in first-record order.
    QStringList Sources(int slot) const;
    QComboBox* PluginList(int slot) const { return m_slots[slot].plugin; }
    QCheckBox* UseCheck(int slot) const { return m_slots[slot].use; }
    QPushButton* AddButton(int slot) const { return m_slots[slot].add; }
    QPushButton* RemoveButton(int slot) const { return m_slots[slot].remove; }
    QPushButton* AddFolderButton(int slot) const { return m_slots[slot].addFolder; }
    // Core calls on their way.
    bool IsBusy() const { return m_pending > 0; }
    // Where the page's messages go (a message box unless set).
    void SetMessageSink(std::function<void(const QString&)> sink) { m_sink = std::move(sink); }

  signals:
    // The last core call on its way has been answered.
    void Idle();

  private:
    struct Slot {
        int selector = 0;
        QGroupBox* group = nullptr;
        QComboBox* plugin = nullptr;
        QCheckBox* use = nullptr;  // none for the first slot
        QListWidget* sources = nullptr;
        QPushButton* options = nullptr;
        QPushButton* add = nullptr;
        QPushButton* remove = nullptr;
        QPushButton* addFolder = nullptr;
        // Sources by the time of their first record.
        std::map<uint32_t, std::string> map;
        bool folder = false;
        // The plugin the core holds in the slot, as this page last learnt it.
        std::string loaded;
    };
    using CoreWork = std::function<void(class CCoreInterface* core)>;

    void BuildSlot(int slot, QWidget* parent);
    QStringList FindPlugins() const;
    bool IsUsed(int slot) const;
    QString ChosenPlugin(int slot) const;
    void Refresh(int slot);
    void OnUseClicked(int slot);
    void AskForSource(int slot);
    void AskForFolder(int slot);
    void ShowPluginOptions(int slot);
    void ParseSources(int slot, const std::string& list);
    // Runs `work` on the render job, then `done` here (skipped when the page
    // is gone); when the work throws, `failed` runs instead of `done` and
    // the exception's text is shown.
    void RunCore(CoreWork work, std::function<void()> done, std::function<void()> failed = {});
    void Show(const QString& text);

    CNimbuloApp& m_app;
    CNBOptions& m_options;
    PluginCoreAccess m_access;
    Slot m_slots[kSlots];
    int m_pending = 0;
    std::function<void(const QString&)> m_sink;
};
