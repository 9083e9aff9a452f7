// Controls and checks shared by the publishing pages and the export entry
// dialogs: password fields, a path with its browse button, port and address
// checks, and the translation between the full paths the settings hold and
// the short names shown for files of the program's own folders.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

namespace publishing {

// A password field: hidden as it is typed, with a button at its end that
// shows or hides the text.
QLineEdit* NewPasswordField(QWidget* parent);

// A path in a line edit with a browse button. Files are chosen in `folder`
// (when the field is empty or its folder no longer exists) with the file
// dialog's `filter`; in folder mode the system's folder chooser is used.
class CPathField : public QWidget {
  public:
    enum Mode { kFile, kFolder };
    CPathField(Mode mode, QWidget* parent = nullptr);

    void SetStartFolder(const QString& folder) { m_startFolder = folder; }
    void SetFilter(const QString& filter) { m_filter = filter; }
    void SetDialogTitle(const QString& title) { m_title = title; }

    QString Text() const;
    void SetText(const QString& text);
    QLineEdit* Edit() const { return m_edit; }
    QPushButton* BrowseButton() const { return m_browse; }

  private:
    void Browse();

    Mode m_mode;
    QLineEdit* m_edit;
    QPushButton* m_browse;
    QString m_startFolder;
    QString m_filter;
    QString m_title;
};

// The port in `text` when it is a whole number from 1 to 65535, otherwise 0.
int ParsePort(const QString& text);
// Empty when `text` is a valid port; otherwise the message naming `field`.
QString CheckPort(const QString& text, const QString& field);
// True for four decimal numbers from 0 to 255 without leading zeros, joined
// by dots ("192.168.1.10").
bool IsDottedIPv4(const QString& text);

// A file of `folder` ("…/Stylesheets/") is shown by its name alone; anything
// else by its full path.
QString ShortPath(const std::string& path, const std::string& folder);
// The reverse: a bare name is completed with `folder`, a path is kept. The
// settings hold these paths in full.
std::string FullPath(const QString& text, const std::string& folder);

// The files of `folder` matching `pattern` ("*.xml"), sorted by name.
QStringList FolderFiles(const std::string& folder, const QString& pattern);

// A row of `form` under `label`: an editable list of the files of `folder`
// matching `pattern`, with a browse button beside it (named `name` +
// "Browse") that opens the file dialog there with `filter`. A file of the
// folder is shown by its name alone (see ShortPath).
QComboBox* AddFileChoiceRow(QFormLayout* form, const QString& label, const QString& name,
                            const std::string& folder, const QString& pattern,
                            const QString& dialogTitle, const QString& filter, QWidget* parent);

// The tool tip of an export's target file.
QString TargetHint();

}  // namespace publishing
