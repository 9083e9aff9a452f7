// The FTP exports page: whether the exports start with the program, and the
// graph, data and folder exports. Adding, editing and removing an entry
// changes the settings' entry list at once (Cancel of the options dialog
// does not undo it); the page's commit stores only the start-up flag.
#pragma once

#include <QDialog>

#include <functional>

#include "options/OptionsPage.h"

class QCheckBox;
class QListWidget;
class QPushButton;
struct ExportEntry;

class CTabFTPExports : public COptionsPage {
  public:
    // The kinds of export, by their entry type.
    enum Kind { kGraph = 0, kData = 1, kFolder = 4 };

    CTabFTPExports(const OptionsPageContext& context, QWidget* parent);

    void Load() override;
    void Commit() override;

    // Runs an entry dialog and answers whether the user confirmed it; by
    // default the dialog runs modally. Tests drive the dialog instead.
    using DialogRunner = std::function<bool(QDialog& dialog)>;
    void SetDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }

    // The buttons' commands, on the list of `kind`.
    void Add(Kind kind);
    void Edit(Kind kind);
    void Remove(Kind kind);

    QListWidget* List(Kind kind) const;

  private:
    struct KindControls {
        QListWidget* list = nullptr;
        QPushButton* edit = nullptr;
        QPushButton* remove = nullptr;
    };
    KindControls& Controls(Kind kind);
    const KindControls& Controls(Kind kind) const;
    void BuildKind(Kind kind, QWidget* box);
    // Refills the three lists from the settings' entry list.
    void Refill();
    void UpdateButtons();
    // Opens the entry dialog of the entry's kind; true and `entry` changed
    // when the user confirmed it.
    bool RunEntryDialog(ExportEntry& entry);
    // The index in the settings' list of the kind's selected entry, or -1.
    int SelectedIndex(Kind kind) const;

    CNBOptions& m_options;
    QCheckBox* m_atStartup;
    KindControls m_graph;
    KindControls m_data;
    KindControls m_folder;
    DialogRunner m_runDialog;
};
