/*
 * A dialog for one data export entry: target file, format, template, probes, interval and period.
 * The constructor builds the controls, fills them from the entry and only then connects every edit
 * to Update. Update enables either the template row or the probe list according to the format, and
 * enables OK only when the entry is complete. Entry returns a copy of the given entry with the
 * dialog's values written over it, so members the dialog does not show keep their values. The
 * template path is shown through ShortPath and read back through FullPath, both relative to the
 * templates folder.
 */
#include "FtpDataProperty.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

#include "ExportPeriodFields.h"
#include "GuiText.h"
#include "Icons.h"
#include "PageControls.h"
#include "Probes.h"

using publishing::FullPath;
using publishing::ShortPath;

namespace {

// The identifiers of a "5;7;" list that are probes.
std::set<int> ParseProbes(const std::string& list) {
    std::set<int> probes;
    // For "5;7;", the split gives "5", "7" and an empty part; the empty part fails toInt and is
    // dropped. Repeated ids collapse in the set, and ids that are not probes are dropped.
    for (const QString& part : QString::fromStdString(list).split(QLatin1Char(';'))) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok && IsProbe(id))
            probes.insert(id);
    }
    return probes;
}

}  // namespace

CFTPDataProperty::CFTPDataProperty(const ExportEntry& entry, const CNBOptions::Folders& folders,
                                   QWidget* parent)
    : QDialog(parent), m_entry(entry), m_templateFolder(folders.templates) {
    setWindowTitle(gui::Text(6236, "Data Export"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_remoteFile = new QLineEdit(this);
    m_remoteFile->setObjectName(QStringLiteral("remoteFile"));
    m_remoteFile->setToolTip(publishing::TargetHint());
    m_remoteFile->setMinimumWidth(m_remoteFile->fontMetrics().averageCharWidth() * 50);
    form->addRow(gui::Text(6232, "&Target file:"), m_remoteFile);

    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("format"));
    m_format->addItem(gui::Text(6237, "Records as text (txt)"), kDataFormatText);
    m_format->addItem(gui::Text(6238, "Filled template (template)"), kDataFormatTemplate);
    m_format->addItem(gui::Text(6239, "Records as XML (xml)"), kDataFormatXml);
    form->addRow(gui::Text(6240, "&Format:"), m_format);

    m_template = publishing::AddFileChoiceRow(
        form, gui::Text(6243, "T&emplate:"), QStringLiteral("template"), m_templateFolder,
        QStringLiteral("*"), gui::Text(6241, "Choose a Template"), gui::Text(6242, "All files (*)"),
        this);

    m_probes = new QListWidget(this);
    m_probes->setObjectName(QStringLiteral("probes"));
    const std::set<int> chosen = ParseProbes(entry.probesToExport);
    for (int id = 0; id < kProbeCount; ++id) {
        auto* item =
            new QListWidgetItem(QString::fromUtf8(GetProbeInfo(id).sentenceName), m_probes);
        // Entry reads the probe id back from this role.
        item->setData(Qt::UserRole, id);
        // Items can be checked but not selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(chosen.count(id) ? Qt::Checked : Qt::Unchecked);
    }
    m_probes->setMinimumHeight(m_probes->fontMetrics().height() * 8);
    form->addRow(gui::Text(6244, "&Probes:"), m_probes);

    m_period = std::make_unique<CExportPeriodFields>(form, this);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);

    m_remoteFile->setText(QString::fromStdString(entry.remoteFile));
    const int format = m_format->findData(entry.format);
    // An unknown format shows the first item, text records.
    m_format->setCurrentIndex(format >= 0 ? format : 0);
    m_template->setEditText(ShortPath(entry.templateFile, m_templateFolder));
    m_period->SetInterval(entry.updateInterval);
    m_period->SetRange(entry.range);
    // Connected after filling, so loading the entry triggers none of these; the single Update
    // below sets the initial state.
    connect(m_remoteFile, &QLineEdit::textChanged, this, [this] { Update(); });
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] { Update(); });
    connect(m_template, &QComboBox::editTextChanged, this, [this] { Update(); });
    connect(m_probes, &QListWidget::itemChanged, this, [this] { Update(); });
    Update();
}

void CFTPDataProperty::Update() {
    // The template serves a template export only, the probes a records export.
    const bool filled = m_format->currentData().toInt() == kDataFormatTemplate;
    m_template->setEnabled(filled);
    // The button named templateBrowse follows the template field.
    findChild<QPushButton*>(QStringLiteral("templateBrowse"))->setEnabled(filled);
    m_probes->setEnabled(!filled);
    // A records export without a probe would hold nothing but times.
    bool anyProbe = false;
    // Stops at the first checked probe.
    for (int row = 0; row < m_probes->count() && !anyProbe; ++row)
        anyProbe = m_probes->item(row)->checkState() == Qt::Checked;
    // OK needs a target and, for a template export, a template, or otherwise at least one probe.
    const bool complete = !m_remoteFile->text().trimmed().isEmpty() &&
                          (filled ? !m_template->currentText().trimmed().isEmpty() : anyProbe);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(complete);
}

ExportEntry CFTPDataProperty::Entry() const {
    // Starts from the stored entry, so members not edited here keep their values.
    ExportEntry entry = m_entry;
    entry.type = 1;
    entry.remoteFile = m_remoteFile->text().trimmed().toStdString();
    entry.format = m_format->currentData().toInt();
    // The template and the probe list are both written, whatever the format.
    entry.templateFile = FullPath(m_template->currentText(), m_templateFolder);
    std::string probes;
    // Ids are listed in row order, which is ascending id, each followed by ';'. For example,
    // "5;7;", which ParseProbes reads back.
    for (int row = 0; row < m_probes->count(); ++row) {
        const QListWidgetItem* item = m_probes->item(row);
        if (item->checkState() == Qt::Checked)
            probes += std::to_string(item->data(Qt::UserRole).toInt()) + ";";
    }
    entry.probesToExport = probes;
    // At least 1, even when the spin box shows 0.
    entry.updateInterval = m_period->Interval();
    entry.range = m_period->Range();
    return entry;
}
