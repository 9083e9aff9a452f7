// The entry dialog of a graph export: the target file, the stylesheet, the
// interval and the period. The image format follows the target's extension.
#pragma once

#include <QDialog>

#include <memory>

#include "ExportPeriodFields.h"
#include "NBOptions.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class CFTPGraphicProperty : public QDialog {
  public:
    CFTPGraphicProperty(const ExportEntry& entry, const CNBOptions::Folders& folders,
                        QWidget* parent = nullptr);

    // The entry as the dialog's fields have it (type 0).
    ExportEntry Entry() const;

    // 1 for a ".png" target, 2 for ".bmp", 0 (JPEG) for any other; the case
    // of the extension does not matter.
    static int FormatOf(const QString& remoteFile);

  private:
    void Update();

    ExportEntry m_entry;
    std::string m_stylesheetFolder;
    QLineEdit* m_remoteFile;
    QLabel* m_format;
    QComboBox* m_stylesheet;
    std::unique_ptr<CExportPeriodFields> m_period;
    QDialogButtonBox* m_buttons;
};
