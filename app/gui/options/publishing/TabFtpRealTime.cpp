/*
 * Builds the real-time export page, which edits the single entry stored in m_options.realTime and
 * the flag that starts it with the program. Load copies the stored entry into m_entry and fills
 * the widgets from it. Commit writes only the fields the page shows into that copy and then
 * assigns the whole copy back. As a result, entry fields that the page does not show survive the
 * round trip.
 */
#include "TabFtpRealTime.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "GuiText.h"
#include "PageControls.h"
#include "PublishingPages.h"

using publishing::CPathField;

CTabFTPRealTime::CTabFTPRealTime(const OptionsPageContext& context, QWidget* parent)
    : COptionsPage(parent), m_options(context.options) {
    auto* layout = new QVBoxLayout(this);
    m_atStartup =
        new QCheckBox(gui::Text(6259, "&Start the real-time export with the program"), this);
    m_atStartup->setObjectName(QStringLiteral("realTimeAtStartup"));
    layout->addWidget(m_atStartup);

    auto* box = new QGroupBox(gui::Text(6260, "Real-time file"), this);
    auto* form = new QFormLayout(box);
    m_remoteFile = new QLineEdit(box);
    m_remoteFile->setObjectName(QStringLiteral("remoteFile"));
    m_remoteFile->setToolTip(gui::Text(6261,
                                       "A name or path on the FTP server, used as it is; an "
                                       "absolute path (/var/www/data.txt) writes a file on "
                                       "this computer."));
    form->addRow(gui::Text(6232, "&Target file:"), m_remoteFile);

    m_template = new CPathField(CPathField::kFile, box);
    m_template->setObjectName(QStringLiteral("template"));
    // The template folder is read once, when the page is built, not at each Load.
    m_template->SetStartFolder(QString::fromStdString(m_options.GetFolders().templates));
    m_template->SetFilter(gui::Text(6242, "All files (*)"));
    m_template->SetDialogTitle(gui::Text(6241, "Choose a Template"));
    form->addRow(gui::Text(6243, "T&emplate:"), m_template);

    m_interval = new QSpinBox(box);
    m_interval->setObjectName(QStringLiteral("interval"));
    // The spin box accepts any value from 0 up; the lower limit is applied later, in Commit.
    m_interval->setRange(0, INT_MAX);
    m_interval->setSuffix(gui::Text(6262, " s"));
    m_interval->setMaximumWidth(
        m_interval->fontMetrics().horizontalAdvance(QStringLiteral("000000000 min")) + 40);
    form->addRow(gui::Text(6223, "Export &every:"), m_interval);

    auto* note = new QLabel(gui::Text(6263,
                                      "The template is filled with the latest values and sent "
                                      "at every interval (at least every 5 seconds)."),
                            box);
    note->setWordWrap(true);
    form->addRow(note);
    layout->addWidget(box);
    layout->addStretch();
}

void CTabFTPRealTime::Load() {
    m_entry = m_options.realTime;
    m_atStartup->setChecked(m_options.realTimeAtStartup != 0);
    m_remoteFile->setText(QString::fromStdString(m_entry.remoteFile));
    m_template->SetText(QString::fromStdString(m_entry.templateFile));
    // The stored interval is clamped into the spin box's range, so a negative stored value shows
    // as 0.
    m_interval->setValue(std::clamp(m_entry.updateInterval, 0, m_interval->maximum()));
}

void CTabFTPRealTime::Commit() {
    m_options.realTimeAtStartup = m_atStartup->isChecked() ? 1 : 0;
    // The target file is trimmed and the template path is not.
    m_entry.remoteFile = m_remoteFile->text().trimmed().toStdString();
    m_entry.templateFile = m_template->Text().toStdString();
    // Intervals below the minimum are raised to it. For example, 0 and 2 are both stored as 5,
    // while 60 stays 60.
    m_entry.updateInterval = std::max(m_interval->value(), kMinRealTimeInterval);
    // The type is forced on every commit, so the entry is stored as real-time whatever type was
    // loaded.
    m_entry.type = kRealTimeType;
    m_options.realTime = m_entry;
}

COptionsPage* MakeFtpRealTimePage(const OptionsPageContext& context, QWidget* parent) {
    return new CTabFTPRealTime(context, parent);
}
