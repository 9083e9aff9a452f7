/*
 * Builds the FTP options page, which edits the FTP server, account and connection settings kept in
 * the shared options object. Load copies the stored values into the widgets, Check validates the
 * port text, and Commit writes the widgets back into the same options object it was built with.
 * The protocol combo box and the certificate authority field are tied together, so the field is
 * disabled while plain FTP is chosen. Load must run before the page is shown, because the
 * constructor only builds empty controls.
 */
#include "TabFtp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "GuiText.h"
#include "NBOptions.h"
#include "PageControls.h"
#include "PublishingPages.h"

using publishing::CPathField;

namespace {

// The field's name as shown in the port error message that Check returns.
QString PortFieldName() {
    return gui::Text(6203, "The FTP port");
}

}  // namespace

CTabFTP::CTabFTP(const OptionsPageContext& context, QWidget* parent)
    : COptionsPage(parent), m_options(context.options) {
    auto* layout = new QVBoxLayout(this);

    auto* serverBox = new QGroupBox(gui::Text(6204, "Server"), this);
    auto* serverForm = new QFormLayout(serverBox);
    m_server = new QLineEdit(serverBox);
    m_server->setObjectName(QStringLiteral("server"));
    m_server->setPlaceholderText(QStringLiteral("ftp.example.org"));
    m_port = new QLineEdit(serverBox);
    m_port->setObjectName(QStringLiteral("port"));
    // The validator allows only blanks and up to six digits, so a value out of a port's range can
    // still be typed; judging the range is left to Check.
    m_port->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\s*\\d{0,6}\\s*")), m_port));
    // The box is about ten digits wide, enough for six digits with some room.
    m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    m_protocol = new QComboBox(serverBox);
    m_protocol->setObjectName(QStringLiteral("protocol"));
    m_protocol->addItem(gui::Text(6205, "FTP"), QStringLiteral("ftp"));
    m_protocol->addItem(gui::Text(6206, "FTPS (FTP with explicit TLS)"), QStringLiteral("ftps"));
    m_caFile = new CPathField(CPathField::kFile, serverBox);
    m_caFile->setObjectName(QStringLiteral("caFile"));
    m_caFile->SetFilter(gui::Text(6207, "Certificates (*.pem *.crt);;All files (*)"));
    m_caFile->SetDialogTitle(gui::Text(6208, "Choose the Server's Certificate Authority"));
    m_caFile->SetStartFolder(QStringLiteral("/etc/ssl/certs"));
    m_caFile->Edit()->setPlaceholderText(gui::Text(6209, "The system's authorities only"));
    m_caFile->setToolTip(gui::Text(6210,
                                   "A PEM file of authorities trusted besides the system's, "
                                   "for a server with a certificate of its own."));
    serverForm->addRow(gui::Text(6211, "&Server:"), m_server);
    serverForm->addRow(gui::Text(6212, "&Port:"), m_port);
    serverForm->addRow(gui::Text(6213, "Pro&tocol:"), m_protocol);
    serverForm->addRow(gui::Text(6214, "&Certificate authority:"), m_caFile);
    // The authority file matters only with TLS.
    connect(m_protocol, &QComboBox::currentIndexChanged, this, [this] {
        m_caFile->setEnabled(m_protocol->currentData().toString() != QLatin1String("ftp"));
    });
    layout->addWidget(serverBox);

    auto* accountBox = new QGroupBox(gui::Text(6215, "Account"), this);
    auto* accountForm = new QFormLayout(accountBox);
    m_login = new QLineEdit(accountBox);
    m_login->setObjectName(QStringLiteral("login"));
    m_password = publishing::NewPasswordField(accountBox);
    m_password->setObjectName(QStringLiteral("password"));
    accountForm->addRow(gui::Text(6216, "&User name:"), m_login);
    accountForm->addRow(gui::Text(6217, "Pass&word:"), m_password);
    layout->addWidget(accountBox);

    auto* connectionBox = new QGroupBox(gui::Text(6218, "Connection"), this);
    auto* connectionLayout = new QVBoxLayout(connectionBox);
    m_activeMode = new QCheckBox(gui::Text(6219, "Use &active mode (the server connects back)"),
                                 connectionBox);
    m_activeMode->setObjectName(QStringLiteral("activeMode"));
    m_dynamic = new QCheckBox(
        gui::Text(6220,
                  "&Disconnect between exports when the next one is more than 5 minutes away"),
        connectionBox);
    m_dynamic->setObjectName(QStringLiteral("dynamicConnection"));
    m_restart = new QCheckBox(
        gui::Text(6221, "&Restart an export stopped by an error a minute later, without a message"),
        connectionBox);
    m_restart->setObjectName(QStringLiteral("forceRestartOnError"));
    connectionLayout->addWidget(m_activeMode);
    connectionLayout->addWidget(m_dynamic);
    connectionLayout->addWidget(m_restart);
    layout->addWidget(connectionBox);
    layout->addStretch();
}

void CTabFTP::Load() {
    m_server->setText(gui::FromStd(m_options.ftpServer));
    m_port->setText(QString::number(m_options.ftpPort));
    // A protocol this program does not know stays as it is unless the user
    // picks another.
    const QString protocol =
        gui::FromStd(m_options.ftpProtocol.empty() ? std::string("ftp") : m_options.ftpProtocol);
    // The combo box items carry the stored protocol as their data, so the lookup goes by data and
    // not by the visible label. For example, a stored "sftp" is not found and is appended with
    // "sftp" as both label and data, at index 2, and it enables the authority field.
    int index = m_protocol->findData(protocol);
    if (index < 0) {
        m_protocol->addItem(protocol, protocol);
        index = m_protocol->count() - 1;
    }
    m_protocol->setCurrentIndex(index);
    // The slot of currentIndexChanged does not run when the index does not change, for example
    // when index 0 is already current on the first Load. For that reason the enabled state is set
    // here directly.
    m_caFile->setEnabled(protocol != QLatin1String("ftp"));
    m_caFile->SetText(gui::FromStd(m_options.ftpCaFile));
    m_login->setText(gui::FromStd(m_options.ftpLogin));
    m_password->setText(gui::FromStd(m_options.ftpPassword));
    m_activeMode->setChecked(m_options.activeMode != 0);
    m_dynamic->setChecked(m_options.dynamicConnection != 0);
    m_restart->setChecked(m_options.forceRestartOnError != 0);
}

QString CTabFTP::Check() const {
    // An empty result means the port text is acceptable.
    return publishing::CheckPort(m_port->text(), PortFieldName());
}

void CTabFTP::Commit() {
    // Only the server name is trimmed; the login and password are stored exactly as typed.
    m_options.ftpServer = m_server->text().trimmed().toStdString();
    // A zero from ParsePort leaves the stored port unchanged, so text that does not parse never
    // overwrites a working port.
    if (const int port = publishing::ParsePort(m_port->text()))
        m_options.ftpPort = port;
    m_options.ftpProtocol = m_protocol->currentData().toString().toStdString();
    m_options.ftpCaFile = m_caFile->Text().toStdString();
    m_options.ftpLogin = m_login->text().toStdString();
    m_options.ftpPassword = m_password->text().toStdString();
    // The options keep these flags as integers 1 or 0, and Load reads any nonzero value as
    // checked.
    m_options.activeMode = m_activeMode->isChecked() ? 1 : 0;
    m_options.dynamicConnection = m_dynamic->isChecked() ? 1 : 0;
    m_options.forceRestartOnError = m_restart->isChecked() ? 1 : 0;
}

COptionsPage* MakeFtpPage(const OptionsPageContext& context, QWidget* parent) {
    return new CTabFTP(context, parent);
}
