/*
 * Builds the sub-pages that configure each weather network. CAccountNetworkPage lays out an enable
 * box and a form with user and password rows. When its Setup names a default host, the form also
 * gets server and certificate authority rows. Load copies the NetworkAccount that Setup points to
 * into the fields, and Commit writes them back. CAwekasPage and CMqttPage build the base from
 * their own Setup, insert extra rows into the base's form through Form(), and extend Load and
 * Commit after calling the base versions. CAsmerPage stands alone and keeps its server, mode and
 * folder in CNBOptions fields beside its account.
 */
#include "NetworkPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "GuiText.h"
#include "PageControls.h"

using publishing::CPathField;

namespace {

// The languages of the Awekas station page, by radio button position.
const char* const kAwekasLanguages[] = {"en", "fr", "de", "nl"};

// Notes wrap to the page width, and their text can be selected with the mouse.
QLabel* NewNote(const QString& text, QWidget* parent) {
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return note;
}

}  // namespace

CAccountNetworkPage::CAccountNetworkPage(const Setup& setup, QWidget* parent)
    : CNetworkPage(parent), m_setup(setup) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_enabled = new QCheckBox(setup.enabledText, this);
    m_enabled->setObjectName(QStringLiteral("enabled"));
    layout->addWidget(m_enabled);

    m_form = new QFormLayout;
    layout->addLayout(m_form);
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("username"));
    m_password = publishing::NewPasswordField(this);
    m_password->setObjectName(QStringLiteral("password"));
    // Row order depends on serverFirst: when it is false the account rows come first and the
    // server rows follow; when it is true the server rows come first.
    if (!setup.serverFirst) {
        m_form->addRow(setup.userLabel, m_user);
        m_form->addRow(setup.passwordLabel, m_password);
    }
    // With no default host the server and certificate rows are never built, and m_host and
    // m_caFile stay null; Load and Commit test m_host before touching either.
    if (setup.defaultHost) {
        m_host = new QLineEdit(this);
        m_host->setObjectName(QStringLiteral("host"));
        m_host->setPlaceholderText(QString::fromLatin1(setup.defaultHost));
        m_host->setToolTip(gui::Text(6271,
                                     "The server as name or name:port, reached over HTTPS; "
                                     "write http://name for a server without it. Empty: the "
                                     "network's own server."));
        m_form->addRow(setup.hostLabel, m_host);
        m_caFile = new CPathField(CPathField::kFile, this);
        m_caFile->setObjectName(QStringLiteral("caFile"));
        m_caFile->SetFilter(gui::Text(6207, "Certificates (*.pem *.crt);;All files (*)"));
        m_caFile->SetDialogTitle(gui::Text(6208, "Choose the Server's Certificate Authority"));
        // The certificate chooser starts in the system certificate folder.
        m_caFile->SetStartFolder(QStringLiteral("/etc/ssl/certs"));
        m_caFile->Edit()->setPlaceholderText(gui::Text(6209, "The system's authorities only"));
        m_form->addRow(gui::Text(6214, "&Certificate authority:"), m_caFile);
    }
    if (setup.serverFirst) {
        m_form->addRow(setup.userLabel, m_user);
        m_form->addRow(setup.passwordLabel, m_password);
    }
    if (!setup.note.isEmpty())
        layout->addWidget(NewNote(setup.note, this));
    layout->addStretch();
}

void CAccountNetworkPage::Load() {
    // Setup must point at a live account; it is dereferenced without a check.
    const NetworkAccount& a = *m_setup.account;
    m_enabled->setChecked(a.enabled != 0);
    m_user->setText(QString::fromStdString(a.username));
    m_password->setText(QString::fromStdString(a.password));
    if (m_host) {
        // The default server shows as the field's placeholder.
        m_host->setText(a.host == m_setup.defaultHost ? QString() : QString::fromStdString(a.host));
        m_caFile->SetText(QString::fromStdString(a.caFile));
    }
}

void CAccountNetworkPage::Commit() {
    NetworkAccount& a = *m_setup.account;
    a.enabled = m_enabled->isChecked() ? 1 : 0;
    a.username = m_user->text().trimmed().toStdString();
    // The password is kept exactly as typed, including leading or trailing spaces.
    a.password = m_password->text().toStdString();
    if (m_host) {
        const std::string host = m_host->text().trimmed().toStdString();
        // An empty field stores the default host, so a default survives Load then Commit
        // unchanged: stored default, empty field, stored default again.
        a.host = host.empty() ? std::string(m_setup.defaultHost) : host;
        a.caFile = m_caFile->Text().toStdString();
    }
}

// With serverFirst false the base rows are user (0), password (1), upload server (2) and
// certificate authority (3); there is no note.
CAwekasPage::CAwekasPage(CNBOptions& options, QWidget* parent)
    : CAccountNetworkPage(
          Setup{&options.awekas, kAwekasHost, QUrl(QStringLiteral("https://www.awekas.at/")),
                gui::Text(6272, "&Send the current conditions to Awekas"),
                gui::Text(6216, "&User name:"), gui::Text(6217, "Pass&word:"),
                gui::Text(6273, "Upload ser&ver:"), QString(), false},
          parent),
      m_options(options) {
    auto* row = new QWidget(this);
    auto* radios = new QHBoxLayout(row);
    radios->setContentsMargins(0, 0, 0, 0);
    m_language = new QButtonGroup(this);
    const QString names[] = {gui::Text(6274, "English"), gui::Text(6275, "French"),
                             gui::Text(6276, "German"), gui::Text(6277, "Dutch")};
    // Each button's id is its index in kAwekasLanguages, which Load and Commit rely on.
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(names[i], row);
        radio->setObjectName(QStringLiteral("language_") + QLatin1String(kAwekasLanguages[i]));
        m_language->addButton(radio, i);
        radios->addWidget(radio);
    }
    radios->addStretch();
    // Row 2 places the language between the password and the upload server.
    Form()->insertRow(2, gui::Text(6278, "Station page language:"), row);
}

void CAwekasPage::Load() {
    CAccountNetworkPage::Load();
    int position = 0;  // a language Awekas does not offer shows English
    // For example a stored "fr" selects button 1; a stored code not in the table leaves position
    // 0.
    for (int i = 0; i < 4; ++i)
        if (m_options.awekasLanguage == kAwekasLanguages[i])
            position = i;
    m_language->button(position)->setChecked(true);
}

void CAwekasPage::Commit() {
    CAccountNetworkPage::Commit();
    const int position = m_language->checkedId();
    // checkedId is -1 when no button is checked; that and any id outside the table fall back to
    // the first language.
    m_options.awekasLanguage = kAwekasLanguages[position >= 0 && position < 4 ? position : 0];
}

// With serverFirst true the base rows are broker (0), certificate authority (1), user (2) and
// password (3). The empty QUrl gives this page no web address.
CMqttPage::CMqttPage(CNBOptions& options, QWidget* parent)
    : CAccountNetworkPage(
          Setup{&options.mqtt, kMqttHost, QUrl(),
                gui::Text(6279, "&Publish every new record to an MQTT broker"),
                gui::Text(6216, "&User name:"), gui::Text(6217, "Pass&word:"),
                gui::Text(6280, "&Broker:"),
                gui::Text(6281,
                          "The record is published as JSON. Write the broker as name or "
                          "name:port, or mqtts://name for a connection over TLS. Leave the "
                          "user name empty for a broker without accounts."),
                true},
          parent),
      m_options(options) {
    m_topic = new QLineEdit(this);
    m_topic->setObjectName(QStringLiteral("topic"));
    m_topic->setPlaceholderText(QString::fromLatin1(kMqttTopic));
    m_retain = new QCheckBox(
        gui::Text(6282, "The broker &keeps the last record for new subscribers"), this);
    m_retain->setObjectName(QStringLiteral("retain"));
    // Broker and topic first: they say where the record goes.
    QFormLayout* form = Form();
    // After both inserts the order is broker, topic, retain, certificate authority, user,
    // password.
    form->insertRow(1, gui::Text(6283, "&Topic:"), m_topic);
    form->insertRow(2, QString(), m_retain);
}

void CMqttPage::Load() {
    CAccountNetworkPage::Load();
    // The default topic shows as an empty field with the default as its placeholder; an empty
    // field is saved back as the default in Commit.
    m_topic->setText(m_options.mqttTopic == kMqttTopic
                         ? QString()
                         : QString::fromStdString(m_options.mqttTopic));
    m_retain->setChecked(m_options.mqttRetain != 0);
}

void CMqttPage::Commit() {
    CAccountNetworkPage::Commit();
    const std::string topic = m_topic->text().trimmed().toStdString();
    m_options.mqttTopic = topic.empty() ? std::string(kMqttTopic) : topic;
    m_options.mqttRetain = m_retain->isChecked() ? 1 : 0;
}

// The account part lives in options.asmer, while the server, mode and folder are separate
// CNBOptions fields.
CAsmerPage::CAsmerPage(CNBOptions& options, QWidget* parent)
    : CNetworkPage(parent), m_options(options) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_enabled = new QCheckBox(gui::Text(6284, "&Send the current conditions to ASMER"), this);
    m_enabled->setObjectName(QStringLiteral("enabled"));
    layout->addWidget(m_enabled);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("server"));
    m_active = new QCheckBox(gui::Text(6285, "Use &active mode (the server connects back)"), this);
    m_active->setObjectName(QStringLiteral("active"));
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("username"));
    m_password = publishing::NewPasswordField(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_directory = new QLineEdit(this);
    m_directory->setObjectName(QStringLiteral("directory"));
    form->addRow(gui::Text(6286, "FTP &server:"), m_server);
    // A row with an empty label holds the checkbox under the server field.
    form->addRow(QString(), m_active);
    form->addRow(gui::Text(6216, "&User name:"), m_user);
    form->addRow(gui::Text(6217, "Pass&word:"), m_password);
    form->addRow(gui::Text(6287, "&Folder:"), m_directory);
    layout->addWidget(NewNote(gui::Text(6288,
                                        "A text file of the day's values is put in this folder "
                                        "of the network's FTP server after each new record."),
                              this));
    layout->addStretch();
}

void CAsmerPage::Load() {
    m_enabled->setChecked(m_options.asmer.enabled != 0);
    m_server->setText(QString::fromStdString(m_options.asmerFtp));
    m_active->setChecked(m_options.asmerActive != 0);
    m_user->setText(QString::fromStdString(m_options.asmer.username));
    m_password->setText(QString::fromStdString(m_options.asmer.password));
    m_directory->setText(QString::fromStdString(m_options.asmerDirectory));
}

void CAsmerPage::Commit() {
    m_options.asmer.enabled = m_enabled->isChecked() ? 1 : 0;
    // Server, user and folder are trimmed; the password is not.
    m_options.asmerFtp = m_server->text().trimmed().toStdString();
    m_options.asmerActive = m_active->isChecked() ? 1 : 0;
    m_options.asmer.username = m_user->text().trimmed().toStdString();
    m_options.asmer.password = m_password->text().toStdString();
    m_options.asmerDirectory = m_directory->text().trimmed().toStdString();
}

// A fixed web address, unlike the account pages, which take theirs from Setup.
QUrl CAsmerPage::WebAddress() const {
    return QUrl(QStringLiteral("https://www.asmer.fr/"));
}
