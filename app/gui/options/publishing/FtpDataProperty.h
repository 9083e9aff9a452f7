// The entry dialog of a data export: the target file, the format (records as
// text or XML, or a filled template), the template, the probes of a records
// export, the interval and the period.
#pragma once

#include <QDialog>

#include <memory>

#include "ExportPeriodFields.h"
#include "NBOptions.h"

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QListWidget;

// Formats of a data export.
inline constexpr int kDataFormatText = 16;
inline constexpr int kDataFormatTemplate = 17;
inline constexpr int kDataFormatXml = 18;

class CFTPDataProperty : public QDialog {
  public:
    CFTPDataProperty(const ExportEntry& entry, const CNBOptions::Folders& folders,
                     QWidget* parent = nullptr);

    // The entry as the dialog's fields have it (type 1).
    ExportEntry Entry() const;

  private:
    void Update();

    ExportEntry m_entry;
    std::string m_templateFolder;
    QLineEdit* m_remoteFile;
    QComboBox* m_format;
    QComboBox* m_template;
    QListWidget* m_probes;
    std::unique_ptr<CExportPeriodFields> m_period;
    QDialogButtonBox* m_buttons;
};
