// The entry dialog of a folder export: the local folder mirrored, the target
// folder (on the FTP server, or on this computer when it is an absolute
// path) and the interval.
#pragma once

#include <QDialog>

#include "NBOptions.h"

class QDialogButtonBox;
class QSpinBox;

namespace publishing {
class CPathField;
}

class CFTPDirectoryProperty : public QDialog {
  public:
    explicit CFTPDirectoryProperty(const ExportEntry& entry, QWidget* parent = nullptr);

    // The entry as the dialog's fields have it (type 4).
    ExportEntry Entry() const;

  private:
    void Update();

    ExportEntry m_entry;
    publishing::CPathField* m_local;
    publishing::CPathField* m_remote;
    QSpinBox* m_interval;
    QDialogButtonBox* m_buttons;
};
