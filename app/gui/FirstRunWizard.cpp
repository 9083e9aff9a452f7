#include "FirstRunWizard.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWizardPage>

#include "GuiText.h"
#include "Icons.h"

namespace {

constexpr int kSteps = 3;
// Longer names do not fit a graph's title.
constexpr int kStationNameMax = 80;

// A step: its title and the line that says which step of how many.
class CStepPage : public QWizardPage {
  public:
    CStepPage(int step, int titleId, const char* title, int textId, const char* text) {
        setTitle(gui::Text(titleId, title));
        setSubTitle(
            gui::Format(40, "Step {0} of {1}: {2}",
                        {QString::number(step), QString::number(kSteps), gui::Text(textId, text)}));
    }
};

// The source step refuses to go on without a source.
class CSourcePage : public CStepPage {
  public:
    CSourcePage(QLineEdit* source)
        : CStepPage(2, 37, "Station data", 34, "choose where the plugin finds the data"),
          m_source(source) {}
    bool validatePage() override {
        if (!m_source->text().trimmed().isEmpty())
            return true;
        QMessageBox::warning(this, QStringLiteral("Nimbulo"),
                             gui::Text(39,
                                       "Please give the file or folder where the plugin "
                                       "finds your station's data."));
        return false;
    }

  private:
    QLineEdit* m_source;
};

}  // namespace

CFirstRunWizard::CFirstRunWizard(const QStringList& plugins, const QStringList& stylesheets,
                                 QWidget* parent)
    : QWizard(parent) {
    setWindowTitle(QStringLiteral("Nimbulo"));
    setWizardStyle(QWizard::ModernStyle);
    setPixmap(QWizard::LogoPixmap, gui::AppIcon().pixmap(48, 48));
    setButtonText(QWizard::NextButton, gui::Text(31, "Next >"));
    setButtonText(QWizard::FinishButton, gui::Text(32, "Finish"));

    auto* pluginPage = new CStepPage(1, 36, "Station plugin", 33,
                                     "choose the plugin that reads your station's data");
    auto* pluginLayout = new QVBoxLayout(pluginPage);
    m_plugin = new QComboBox(pluginPage);
    m_plugin->addItems(plugins);
    // The archive reader that ships is the settings' default plugin.
    const int shipped = static_cast<int>(plugins.indexOf(QStringLiteral("WlkReader")));
    if (shipped >= 0)
        m_plugin->setCurrentIndex(shipped);
    pluginLayout->addWidget(m_plugin);
    pluginLayout->addStretch();
    addPage(pluginPage);

    m_source = new QLineEdit;
    auto* sourcePage = new CSourcePage(m_source);
    auto* sourceLayout = new QHBoxLayout(sourcePage);
    m_source->setParent(sourcePage);
    m_source->setPlaceholderText(QStringLiteral("/path/to/archives/*.*"));
    auto* browse = new QPushButton(gui::ThemeIcon(QStringLiteral("document-open")),
                                   gui::Text(6042, "Browse…"), sourcePage);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, gui::Text(37, "Station data"), m_source->text(), QStringLiteral("All Files (*)"));
        if (!path.isEmpty())
            m_source->setText(path);
    });
    sourceLayout->addWidget(m_source, 1);
    sourceLayout->addWidget(browse, 0, Qt::AlignTop);
    addPage(sourcePage);

    auto* stylePage =
        new CStepPage(3, 38, "First graph", 35, "choose the stylesheet of the first graph");
    auto* styleLayout = new QVBoxLayout(stylePage);
    m_stylesheet = new QComboBox(stylePage);
    m_stylesheet->addItems(stylesheets);
    const int preferred =
        static_cast<int>(stylesheets.indexOf(QStringLiteral("tab-full-graph.xml")));
    if (preferred >= 0)
        m_stylesheet->setCurrentIndex(preferred);
    styleLayout->addWidget(m_stylesheet);
    // The graphs' title: without it the first graph has none.
    auto* nameLabel =
        new QLabel(gui::Text(6371, "&Station name (the title of the graphs):"), stylePage);
    m_station = new QLineEdit(stylePage);
    m_station->setObjectName(QStringLiteral("stationName"));
    m_station->setMaxLength(kStationNameMax);
    nameLabel->setBuddy(m_station);
    styleLayout->addSpacing(12);
    styleLayout->addWidget(nameLabel);
    styleLayout->addWidget(m_station);
    styleLayout->addStretch();
    addPage(stylePage);
}

QString CFirstRunWizard::PluginFile() const {
    return m_plugin->currentText() + QStringLiteral(".so");
}

QString CFirstRunWizard::Source() const {
    return m_source->text().trimmed();
}

QString CFirstRunWizard::StationName() const {
    return m_station->text().simplified();
}

void CFirstRunWizard::SetStationName(const QString& name) {
    m_station->setText(name);
}

QString CFirstRunWizard::StylesheetFile() const {
    return m_stylesheet->currentText();
}

void CFirstRunWizard::SetSource(const QString& source) {
    m_source->setText(source);
}

QStringList CFirstRunWizard::FindPlugins(const QStringList& folders) {
    QStringList names;
    for (const QString& folder : folders) {
        for (const QString& file : QDir(folder).entryList({QStringLiteral("*.so")}, QDir::Files)) {
            const QString name = file.chopped(3);
            if (name.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("CSV"), Qt::CaseInsensitive) == 0 ||
                names.contains(name))
                continue;
            names << name;
        }
    }
    names.sort();
    return names;
}

QStringList CFirstRunWizard::FindStylesheets(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
}
