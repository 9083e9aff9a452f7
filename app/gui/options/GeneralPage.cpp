// The general page: several copies of the program, start hidden, confirm
// before quitting, the language of dates, the notifier's stylesheet and the
// address the program asks for news of a newer version. It also sets the
// graph tabs' automatic update period, which has no control of its own.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "GuiText.h"
#include "NimbuloApp.h"
#include "options/OptionsPages.h"
#include "options/PageLayout.h"

namespace {

// The languages of dates, as the settings store them and the core's
// SetLocale knows them.
const char* const kDateLanguages[] = {"English", "French", "Italian", "Dutch", "Norwegian"};

// The automatic update period of the graph tabs, in seconds.
constexpr int kAutoUpdateTime = 30;
constexpr int kAutoUpdateTimeMin = 10;

class CGeneralPage : public COptionsPage {
  public:
    CGeneralPage(const OptionsPageContext& context, QWidget* parent)
        : COptionsPage(parent), m_options(context.options) {
        QVBoxLayout* column = options::PageColumn(this);
        QFormLayout* start =
            options::AddGroup(column, gui::Text(6100, "Starting and quitting"), this);
        m_multiple = new QCheckBox(
            gui::Text(6101, "Allow several copies of Nimbulo to run on this application folder"),
            this);
        m_multiple->setObjectName(QStringLiteral("multipleInstances"));
        m_minimize = new QCheckBox(gui::Text(6102, "Start hidden in the notification area"), this);
        m_minimize->setObjectName(QStringLiteral("minimize"));
        m_confirm = new QCheckBox(gui::Text(6103, "Ask before quitting"), this);
        m_confirm->setObjectName(QStringLiteral("confirm"));
        start->addRow(m_multiple);
        start->addRow(m_minimize);
        start->addRow(m_confirm);

        QFormLayout* display = options::AddGroup(column, gui::Text(6104, "Display"), this);
        m_language = new QComboBox(this);
        m_language->setObjectName(QStringLiteral("dateLanguage"));
        for (const char* language : kDateLanguages)
            m_language->addItem(QString::fromLatin1(language));
        display->addRow(gui::Text(6105, "Language of dates:"), m_language);
        const QString stylesheets = QString::fromStdString(m_options.GetFolders().stylesheets);
        m_notifier = new options::CFileField(QStringLiteral("defaultNotifier"),
                                             gui::Text(6106, "Notifier stylesheet"), stylesheets,
                                             gui::Text(6107, "Stylesheet files (*.xml)"), this);
        display->addRow(gui::Text(6106, "Notifier stylesheet") + QLatin1Char(':'), m_notifier);

        QFormLayout* updates = options::AddGroup(column, gui::Text(6108, "New versions"), this);
        m_versionAddress = new QLineEdit(this);
        m_versionAddress->setObjectName(QStringLiteral("newVersionAddress"));
        m_versionAddress->setPlaceholderText(
            gui::Text(6109, "None: the distribution brings new versions"));
        m_versionAddress->setClearButtonEnabled(true);
        updates->addRow(gui::Text(6110, "Address of the revision file:"), m_versionAddress);
        auto* hint =
            new QLabel(gui::Text(6111,
                                 "At each start Nimbulo reads the latest version number from this "
                                 "address and tells you when a newer one is out."),
                       this);
        hint->setWordWrap(true);
        hint->setForegroundRole(QPalette::PlaceholderText);
        updates->addRow(hint);
        column->addStretch();
    }

    void Load() override {
        m_multiple->setChecked(m_options.multipleInstances != 0);
        m_minimize->setChecked(m_options.minimize != 0);
        m_confirm->setChecked(m_options.confirm != 0);
        // A stored language that is none of the five shows no choice and
        // stays as it is unless the user picks one.
        m_language->setCurrentIndex(
            m_language->findText(QString::fromStdString(m_options.dateLanguage)));
        m_notifier->SetText(QString::fromStdString(m_options.defaultNotifier));
        m_versionAddress->setText(QString::fromStdString(m_options.newVersionAddress));
        m_autoUpdateTime = std::max(kAutoUpdateTime, kAutoUpdateTimeMin);
    }

    void Commit() override {
        m_options.multipleInstances = m_multiple->isChecked() ? 1 : 0;
        m_options.minimize = m_minimize->isChecked() ? 1 : 0;
        m_options.confirm = m_confirm->isChecked() ? 1 : 0;
        if (m_language->currentIndex() >= 0)
            m_options.dateLanguage = m_language->currentText().toStdString();
        // An empty notifier stylesheet is the shipped one, as when read.
        const std::string notifier = m_notifier->Text().trimmed().toStdString();
        m_options.defaultNotifier =
            notifier.empty() ? m_options.GetFolders().stylesheets + "Notifier.xml" : notifier;
        m_options.newVersionAddress = m_versionAddress->text().trimmed().toStdString();
        m_options.autoUpdateTime = m_autoUpdateTime;
    }

  private:
    CNBOptions& m_options;
    QCheckBox* m_multiple;
    QCheckBox* m_minimize;
    QCheckBox* m_confirm;
    QComboBox* m_language;
    options::CFileField* m_notifier;
    QLineEdit* m_versionAddress;
    int m_autoUpdateTime = kAutoUpdateTime;
};

}  // namespace

COptionsPage* MakeGeneralPage(const OptionsPageContext& context, QWidget* parent) {
    return new CGeneralPage(context, parent);
}
