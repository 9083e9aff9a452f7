/*
 * Builds and reads back the dialog for a folder export entry: a local folder and a target folder,
 * each a path field with a browse button, an interval spin box, a note, and OK/Cancel. The
 * constructor fills the fields from the given entry. It then connects the local field's edits to
 * Update, which keeps OK disabled while that field is empty. Entry starts from a copy of the
 * stored entry and overwrites only the type, both folders and the interval, so fields the dialog
 * does not show pass through unchanged.
 */
#include "FtpDirectoryProperty.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "GuiText.h"
#include "PageControls.h"

using publishing::CPathField;

CFTPDirectoryProperty::CFTPDirectoryProperty(const ExportEntry& entry, QWidget* parent)
    : QDialog(parent), m_entry(entry) {
    setWindowTitle(gui::Text(6245, "Folder Export"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_local = new CPathField(CPathField::kFolder, this);
    m_local->setObjectName(QStringLiteral("localDirectory"));
    m_local->SetDialogTitle(gui::Text(6246, "Choose the Folder to Export"));
    m_local->SetStartFolder(QDir::homePath());
    // Wide enough for about 40 average characters of path.
    m_local->Edit()->setMinimumWidth(m_local->fontMetrics().averageCharWidth() * 40);
    form->addRow(gui::Text(6247, "&Local folder:"), m_local);

    m_remote = new CPathField(CPathField::kFolder, this);
    m_remote->setObjectName(QStringLiteral("remoteDirectory"));
    m_remote->SetDialogTitle(gui::Text(6248, "Choose the Target Folder on This Computer"));
    m_remote->SetStartFolder(QDir::homePath());
    m_remote->Edit()->setPlaceholderText(QStringLiteral("www/station"));
    m_remote->setToolTip(gui::Text(6249,
                                   "A folder on the FTP server, or an absolute path "
                                   "(/var/www/station) for a folder on this computer."));
    form->addRow(gui::Text(6250, "&Target folder:"), m_remote);

    m_interval = new QSpinBox(this);
    m_interval->setObjectName(QStringLiteral("interval"));
    // The spin box accepts 0 here, although Entry never stores less than 1.
    m_interval->setRange(0, INT_MAX);
    m_interval->setSuffix(gui::Text(6222, " min"));
    // Sized to fit nine digits and the suffix, plus 40 pixels.
    m_interval->setMaximumWidth(
        m_interval->fontMetrics().horizontalAdvance(QStringLiteral("000000000 min")) + 40);
    form->addRow(gui::Text(6223, "Export &every:"), m_interval);

    auto* note = new QLabel(gui::Text(6251,
                                      "Only files that are new or changed since the last "
                                      "export are sent. Hidden files and Database.bin are "
                                      "never sent."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);

    m_local->SetText(QString::fromStdString(entry.localDirectory));
    m_remote->SetText(QString::fromStdString(entry.remoteDirectory));
    // A negative stored interval shows as 0.
    m_interval->setValue(std::max(entry.updateInterval, 0));
    // Only the local folder is required, so only its edits are watched; the target folder may stay
    // empty.
    connect(m_local->Edit(), &QLineEdit::textChanged, this, [this] { Update(); });
    // Run once so the OK button matches the text just loaded.
    Update();
}

void CFTPDirectoryProperty::Update() {
    // CPathField::Text trims its text, so a field holding only spaces also keeps OK disabled.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_local->Text().isEmpty());
}

ExportEntry CFTPDirectoryProperty::Entry() const {
    ExportEntry entry = m_entry;
    entry.type = 4;
    entry.localDirectory = m_local->Text().toStdString();
    entry.remoteDirectory = m_remote->Text().toStdString();
    // The interval is raised to at least 1 minute, so a 0 in the spin box is saved as 1.
    entry.updateInterval = std::max(m_interval->value(), 1);
    return entry;
}
