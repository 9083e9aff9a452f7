/*
 * Collects shared controls and helpers for the publishing pages. NewPasswordField adds a checkable
 * eye action to a hidden line edit and redraws its icon from the palette on each toggle.
 * CPathField pairs a line edit with a browse button and picks the dialog's start location from its
 * current text. ParsePort, CheckPort and IsDottedIPv4 validate typed values. ShortPath and
 * FullPath convert between the full paths the settings hold and the bare names shown for files of
 * a folder. AddFileChoiceRow combines FolderFiles with a browse button that writes back through
 * ShortPath.
 */
#include "PageControls.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStringList>

#include "GuiText.h"
#include "Icons.h"

namespace publishing {

namespace {

// An eye, crossed out while the text shows: what the button will do next.
QIcon EyeIcon(bool crossed, const QPalette& palette) {
    // Drawn on a 32×32 transparent pixmap in the palette's text colour: two curves from (4,16) to
    // (28,16) form the eye, a filled circle of radius 4 the pupil, and a diagonal line the cross.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette.color(QPalette::Text);
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath eye;
    eye.moveTo(4, 16);
    eye.quadTo(16, 4, 28, 16);
    eye.quadTo(16, 28, 4, 16);
    p.drawPath(eye);
    p.setBrush(ink);
    p.drawEllipse(QPointF(16, 16), 4, 4);
    if (crossed)
        p.drawLine(QPointF(6, 26), QPointF(26, 6));
    return QIcon(pixmap);
}

}  // namespace

QLineEdit* NewPasswordField(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    // The action starts unchecked with the plain eye, matching the hidden text.
    QAction* reveal = edit->addAction(EyeIcon(false, edit->palette()), QLineEdit::TrailingPosition);
    reveal->setCheckable(true);
    reveal->setToolTip(gui::Text(6200, "Show the password"));
    // The line edit is the connection's context, so the connection ends when the edit is
    // destroyed.
    QObject::connect(reveal, &QAction::toggled, edit, [edit, reveal](bool shown) {
        edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setIcon(EyeIcon(shown, edit->palette()));
        reveal->setToolTip(shown ? gui::Text(6201, "Hide the password")
                                 : gui::Text(6200, "Show the password"));
    });
    return edit;
}

CPathField::CPathField(Mode mode, QWidget* parent) : QWidget(parent), m_mode(mode) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    // The button icon follows the mode: a folder icon, or an open-document icon for files.
    m_browse = new QPushButton(gui::ThemeIcon(mode == kFolder ? QStringLiteral("folder")
                                                              : QStringLiteral("document-open")),
                               gui::Text(6042, "Browse…"), this);
    // Stretch 1 gives the line edit all the extra width; the button keeps its own size.
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_browse);
    QObject::connect(m_browse, &QPushButton::clicked, this, [this] { Browse(); });
}

QString CPathField::Text() const {
    return m_edit->text().trimmed();
}

void CPathField::SetText(const QString& text) {
    m_edit->setText(text);
}

void CPathField::Browse() {
    // Start where the current path is when it still exists.
    QString start = m_startFolder;
    const QString current = Text();
    if (!current.isEmpty()) {
        const QFileInfo info(QDir(m_startFolder), current);
        const QString folder = m_mode == kFolder ? info.absoluteFilePath() : info.absolutePath();
        if (QFileInfo(folder).isDir())
            start = m_mode == kFolder ? folder : info.absoluteFilePath();
    }
    QString chosen;
    if (m_mode == kFolder)
        chosen = QFileDialog::getExistingDirectory(this, m_title, start);
    else
        chosen = QFileDialog::getOpenFileName(this, m_title, start, m_filter);
    // A cancelled dialog leaves the field as it was.
    if (!chosen.isEmpty())
        m_edit->setText(QDir::toNativeSeparators(chosen));
}

// For example " 21 " gives 21 after trimming, while "0", "70000" and "abc" all give 0.
int ParsePort(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : 0;
}

// An empty string means the port is valid; otherwise the message names the field.
QString CheckPort(const QString& text, const QString& field) {
    if (ParsePort(text) != 0)
        return {};
    return gui::Format(6202, "{0} must be a whole number from 1 to 65535.", {field});
}

bool IsDottedIPv4(const QString& text) {
    // Exactly four parts are needed, so "1.2.3" and "1.2.3.4." (a fifth, empty part) fail.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // No leading zeros: the server's address parser refuses them.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part[0] == QLatin1Char('0')))
            return false;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        // Three digits can still exceed the range, e.g. "256".
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

QComboBox* AddFileChoiceRow(QFormLayout* form, const QString& label, const QString& name,
                            const std::string& folder, const QString& pattern,
                            const QString& dialogTitle, const QString& filter, QWidget* parent) {
    auto* row = new QHBoxLayout;
    auto* choice = new QComboBox(parent);
    choice->setObjectName(name);
    // Editable with NoInsert, so typed text stays as the edit text and is never added to the list.
    choice->setEditable(true);
    choice->setInsertPolicy(QComboBox::NoInsert);
    choice->addItems(FolderFiles(folder, pattern));
    auto* browse = new QPushButton(gui::ThemeIcon(QStringLiteral("document-open")),
                                   gui::Text(6042, "Browse…"), parent);
    browse->setObjectName(name + QStringLiteral("Browse"));
    // The lambda holds its own copies of the folder, title and filter, so it stays valid after
    // this function returns.
    QObject::connect(browse, &QPushButton::clicked, parent,
                     [parent, choice, folder, dialogTitle, filter] {
                         const QString path = QFileDialog::getOpenFileName(
                             parent, dialogTitle, QString::fromStdString(folder), filter);
                         if (!path.isEmpty())
                             choice->setEditText(ShortPath(path.toStdString(), folder));
                     });
    row->addWidget(choice, 1);
    row->addWidget(browse);
    auto* rowLabel = new QLabel(label, parent);
    // The buddy lets the label's mnemonic move focus to the list.
    rowLabel->setBuddy(choice);
    form->addRow(rowLabel, row);
    return choice;
}

QString ShortPath(const std::string& path, const std::string& folder) {
    // For example, folder "/a/S/" and path "/a/S/Day.xml" give "Day.xml", while "/a/S/sub/x.xml"
    // has a separator after the prefix and stays full. A path equal to the folder also stays full.
    if (!folder.empty() && path.size() > folder.size() &&
        path.compare(0, folder.size(), folder) == 0 &&
        path.find_first_of("/\\", folder.size()) == std::string::npos)
        return QString::fromStdString(path.substr(folder.size()));
    return QString::fromStdString(path);
}

std::string FullPath(const QString& text, const std::string& folder) {
    const std::string name = text.trimmed().toStdString();
    // Empty text stays empty; a text with any slash or backslash is taken as a path and kept.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos)
        return name;
    // Joined with no separator added, e.g. "/a/S/" + "Day.xml".
    return folder + name;
}

QStringList FolderFiles(const std::string& folder, const QString& pattern) {
    // An empty folder gives an empty list rather than listing the current directory.
    if (folder.empty())
        return {};
    // Only readable regular files are listed, sorted by name.
    return QDir(QString::fromStdString(folder))
        .entryList({pattern}, QDir::Files | QDir::Readable, QDir::Name);
}

// Shared by every export dialog that has a target file.
QString TargetHint() {
    return gui::Text(6230,
                     "A name or path on the FTP server; an absolute path (/var/www/graph.png) "
                     "writes a file on this computer. Date codes such as %H%M are replaced "
                     "with the time of the export.");
}

}  // namespace publishing
