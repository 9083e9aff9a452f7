/*
 * Builds and reads back the dialog for a graph export entry. It has a target file, a read-only
 * label giving the image format derived from the target's extension, an editable list of the
 * stylesheet folder's .xml files with a browse button, and the shared period fields. The
 * constructor loads the entry and shows a stylesheet of that folder by its bare name. Edits to the
 * target or the stylesheet call Update, which refreshes the format label and enables OK only when
 * both fields are non-empty after trimming. Entry copies the stored entry and sets type 0, the
 * trimmed target, its format, the full stylesheet path, the interval and the range.
 */
#include "FtpGraphicProperty.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ExportPeriodFields.h"
#include "GuiText.h"
#include "Icons.h"
#include "PageControls.h"

using publishing::FullPath;
using publishing::ShortPath;

namespace {

// Turns a FormatOf code into the label text; any code other than 1 or 2 reads as JPEG, matching
// FormatOf's 0.
QString FormatName(int format) {
    switch (format) {
        case 1: return gui::Text(6227, "PNG image");
        case 2: return gui::Text(6228, "BMP image");
        default: return gui::Text(6229, "JPEG image");
    }
}

}  // namespace

CFTPGraphicProperty::CFTPGraphicProperty(const ExportEntry& entry,
                                         const CNBOptions::Folders& folders, QWidget* parent)
    : QDialog(parent), m_entry(entry), m_stylesheetFolder(folders.stylesheets) {
    setWindowTitle(gui::Text(6231, "Graph Export"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_remoteFile = new QLineEdit(this);
    m_remoteFile->setObjectName(QStringLiteral("remoteFile"));
    m_remoteFile->setToolTip(publishing::TargetHint());
    m_remoteFile->setMinimumWidth(m_remoteFile->fontMetrics().averageCharWidth() * 50);
    form->addRow(gui::Text(6232, "&Target file:"), m_remoteFile);
    m_format = new QLabel(this);
    m_format->setObjectName(QStringLiteral("format"));
    form->addRow(gui::Text(6233, "Image format:"), m_format);

    m_stylesheet = publishing::AddFileChoiceRow(
        form, gui::Text(6235, "&Stylesheet:"), QStringLiteral("stylesheet"), m_stylesheetFolder,
        QStringLiteral("*.xml"), gui::Text(6025, "Choose a Stylesheet"),
        gui::Text(6234, "Stylesheets (*.xml);;All files (*)"), this);

    m_period = std::make_unique<CExportPeriodFields>(form, this);
    layout->addStretch();

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);

    m_remoteFile->setText(QString::fromStdString(entry.remoteFile));
    // A stylesheet inside the folder shows by its name alone, e.g. "/x/Stylesheets/Day.xml" with
    // folder "/x/Stylesheets/" shows "Day.xml".
    m_stylesheet->setEditText(ShortPath(entry.stylesheet, m_stylesheetFolder));
    m_period->SetInterval(entry.updateInterval);
    m_period->SetRange(entry.range);
    // Connected only after every field is loaded, so Update runs once below with all fields set
    // rather than on each setText.
    connect(m_remoteFile, &QLineEdit::textChanged, this, [this] { Update(); });
    connect(m_stylesheet, &QComboBox::editTextChanged, this, [this] { Update(); });
    Update();
}

// For example "graph.PNG" gives 1, "graph.bmp" gives 2, and "graph.gif" or a name with no
// extension gives 0.
int CFTPGraphicProperty::FormatOf(const QString& remoteFile) {
    if (remoteFile.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return 1;
    if (remoteFile.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        return 2;
    return 0;
}

void CFTPGraphicProperty::Update() {
    // The target is trimmed before the check, so "graph.png " still reads as PNG.
    m_format->setText(FormatName(FormatOf(m_remoteFile->text().trimmed())));
    // A graph export needs a target and a stylesheet to draw.
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!m_remoteFile->text().trimmed().isEmpty() &&
                     !m_stylesheet->currentText().trimmed().isEmpty());
}

ExportEntry CFTPGraphicProperty::Entry() const {
    ExportEntry entry = m_entry;
    entry.type = 0;
    entry.remoteFile = m_remoteFile->text().trimmed().toStdString();
    // Derived from the same trimmed text as the label, so the saved format always matches what the
    // dialog showed.
    entry.format = FormatOf(m_remoteFile->text().trimmed());
    // A bare name is completed with the stylesheet folder; a text containing a slash or backslash
    // is stored as typed.
    entry.stylesheet = FullPath(m_stylesheet->currentText(), m_stylesheetFolder);
    entry.updateInterval = m_period->Interval();
    entry.range = m_period->Range();
    return entry;
}
