// The desktop program's side of the station plugins' options form
// (PluginOptionsForm.h in shared/): the dialog, and the exported function
// through which a plugin shows it. The form is offered while the main window
// lives; the headless program never offers it.
#pragma once

#include <QDialog>
#include <QList>

#include "PluginOptionsForm.h"

class QCheckBox;
class QWidget;

// A plugin's options: its check boxes in a titled group, OK and Cancel.
class CPluginOptionsDialog : public QDialog {
    Q_OBJECT

  public:
    CPluginOptionsDialog(const NbOptionsForm& form, QWidget* parent = nullptr);
    QList<QCheckBox*> Checks() const { return m_checks; }
    // The check boxes' states into the form (after OK).
    void Store(NbOptionsForm& form) const;

  private:
    QList<QCheckBox*> m_checks;
};

// Offers the form with dialogs over `parent`, until withdrawn. User-interface
// thread only.
void OfferPluginOptionsForm(QWidget* parent);
void WithdrawPluginOptionsForm();

// The exported function (see PluginOptionsForm.h for its contract).
extern "C" __attribute__((visibility("default"))) int NimbuloShowOptionsForm(NbOptionsForm* form);
