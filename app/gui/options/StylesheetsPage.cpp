// The stylesheets page: the stylesheet of new graph tabs and the program
// that opens a stylesheet for editing.
#include <QLabel>
#include <QVBoxLayout>

#include "GuiText.h"
#include "NimbuloApp.h"
#include "options/OptionsPages.h"
#include "options/PageLayout.h"

namespace {

// Load shows the stored stylesheet and editor as text. Commit trims both and completes a bare
// stylesheet name with the stylesheets folder before writing it to the settings.
class CStylesheetsPage : public COptionsPage {
  public:
    CStylesheetsPage(const OptionsPageContext& context, QWidget* parent)
        : COptionsPage(parent), m_options(context.options) {
        QVBoxLayout* column = options::PageColumn(this);
        QFormLayout* form = options::AddGroup(column, gui::Text(6112, "Graph tabs"), this);
        // The folder is used both as the stylesheet browser's starting folder and in the hint
        // below.
        const QString stylesheets = QString::fromStdString(m_options.GetFolders().stylesheets);
        m_stylesheet = new options::CFileField(
            QStringLiteral("stylesheet"), gui::Text(6113, "Stylesheet of new graph tabs"),
            stylesheets, gui::Text(6107, "Stylesheet files (*.xml)"), this);
        // The row label is the field's title with a colon appended.
        form->addRow(gui::Text(6113, "Stylesheet of new graph tabs") + QLatin1Char(':'),
                     m_stylesheet);
        m_editor = new options::CFileField(
            QStringLiteral("stylesheetEditor"), gui::Text(6114, "Stylesheet editor"),
            QStringLiteral("/usr/bin"), gui::Text(6115, "All files (*)"), this);
        // The placeholder shows only while the editor field is empty.
        m_editor->Edit()->setPlaceholderText(
            gui::Text(6116, "None: the desktop's editor for XML files"));
        form->addRow(gui::Text(6114, "Stylesheet editor") + QLatin1Char(':'), m_editor);
        // The {0} in the text is replaced by the stylesheets folder.
        auto* hint = new QLabel(gui::Text(6117,
                                          "A name without a folder is looked for in the "
                                          "stylesheets folder: {0}")
                                    .replace(QStringLiteral("{0}"), stylesheets),
                                this);
        hint->setWordWrap(true);
        hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        hint->setForegroundRole(QPalette::PlaceholderText);
        form->addRow(hint);
        column->addStretch();
    }

    void Load() override {
        m_stylesheet->SetText(QString::fromStdString(m_options.stylesheet));
        m_editor->SetText(QString::fromStdString(m_options.stylesheetEditor));
    }

    void Commit() override {
        // A bare name is completed with the stylesheets folder, as the
        // settings reader does.
        std::string stylesheet = m_stylesheet->Text().trimmed().toStdString();
        // Only a name with neither '/' nor '\\' is completed. For example, "dark.xml" becomes the
        // folder string joined directly with "dark.xml", while "themes/dark.xml" is kept as typed.
        // An empty field stays empty.
        if (!stylesheet.empty() && stylesheet.find('/') == std::string::npos &&
            stylesheet.find('\\') == std::string::npos)
            stylesheet = m_options.GetFolders().stylesheets + stylesheet;
        m_options.stylesheet = stylesheet;
        // The editor is trimmed but never completed with a folder.
        m_options.stylesheetEditor = m_editor->Text().trimmed().toStdString();
    }

  private:
    CNBOptions& m_options;
    options::CFileField* m_stylesheet;
    options::CFileField* m_editor;
};

}  // namespace

COptionsPage* MakeStylesheetsPage(const OptionsPageContext& context, QWidget* parent) {
    return new CStylesheetsPage(context, parent);
}
