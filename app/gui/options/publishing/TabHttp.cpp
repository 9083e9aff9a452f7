/*
 * Builds the HTTP server page, which edits the start-up flag, the listening port and the listening
 * address in the shared options object. Load fills the widgets, and Check validates the port and
 * then the address, returning the first error message or an empty string. Commit stores the
 * values, and it stores a new port only when the text parses to a nonzero number.
 */
#include "TabHttp.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "GuiText.h"
#include "NBOptions.h"
#include "PageControls.h"
#include "PublishingPages.h"

CTabHTTP::CTabHTTP(const OptionsPageContext& context, QWidget* parent)
    : COptionsPage(parent), m_options(context.options) {
    auto* layout = new QVBoxLayout(this);
    m_atStartup = new QCheckBox(gui::Text(6264, "&Start the HTTP server with the program"), this);
    m_atStartup->setObjectName(QStringLiteral("atStartup"));
    layout->addWidget(m_atStartup);

    auto* box = new QGroupBox(gui::Text(6265, "Listening"), this);
    auto* form = new QFormLayout(box);
    m_port = new QLineEdit(box);
    m_port->setObjectName(QStringLiteral("port"));
    // This is the same port filter as the FTP page: up to six digits with blanks around them, with
    // the range left to Check.
    m_port->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\s*\\d{0,6}\\s*")), m_port));
    m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    form->addRow(gui::Text(6212, "&Port:"), m_port);
    m_address = new QLineEdit(box);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setPlaceholderText(gui::Text(6266, "Every address of this computer"));
    form->addRow(gui::Text(6267, "&Address:"), m_address);
    auto* note = new QLabel(gui::Text(6268,
                                      "Leave the address empty to serve the whole network, or "
                                      "give 127.0.0.1 to serve this computer only. Ports below "
                                      "1024 need administrator rights on Linux."),
                            box);
    note->setWordWrap(true);
    form->addRow(note);
    layout->addWidget(box);
    layout->addStretch();
}

void CTabHTTP::Load() {
    m_atStartup->setChecked(m_options.httpAtStartup != 0);
    m_port->setText(QString::number(m_options.httpPort));
    m_address->setText(QString::fromStdString(m_options.httpAddress));
}

QString CTabHTTP::Check() const {
    // The port is checked first, so only one message is shown at a time, and the port's message
    // comes before the address's.
    const QString port = publishing::CheckPort(m_port->text(), gui::Text(6269, "The HTTP port"));
    if (!port.isEmpty())
        return port;
    const QString address = m_address->text().trimmed();
    // The address is trimmed before the check, in the same way Commit trims it, so text that
    // passes here is exactly the text that gets stored. An empty address is accepted.
    if (!address.isEmpty() && !publishing::IsDottedIPv4(address))
        return gui::Text(6270,
                         "The HTTP address must be empty (every address) or an IPv4 address "
                         "such as 127.0.0.1.");
    return {};
}

void CTabHTTP::Commit() {
    m_options.httpAtStartup = m_atStartup->isChecked() ? 1 : 0;
    // A zero from ParsePort keeps the previous port.
    if (const int port = publishing::ParsePort(m_port->text()))
        m_options.httpPort = port;
    m_options.httpAddress = m_address->text().trimmed().toStdString();
}

COptionsPage* MakeHttpPage(const OptionsPageContext& context, QWidget* parent) {
    return new CTabHTTP(context, parent);
}
