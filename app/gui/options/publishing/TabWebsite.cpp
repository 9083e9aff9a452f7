/*
 * Builds the weather network page: a combo box picks one network, and a stacked widget shows that
 * network's own settings page. The combo box items, the stack pages and m_pages are filled in the
 * same order, so a single index selects the same network in all three. Load and Commit are handed
 * on to every network page, whether or not it is the one shown. The button opens the chosen page's
 * web address through a replaceable m_openUrl function.
 */
#include "TabWebsite.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "GuiText.h"
#include "Icons.h"
#include "NBOptions.h"
#include "NetworkPages.h"
#include "PublishingPages.h"

namespace {

// A network whose page is an account with an upload server.
CNetworkPage* NewHttpNetworkPage(NetworkAccount& account, const char* defaultHost,
                                 const char* webAddress, const QString& enabledText,
                                 const QString& userLabel, const QString& passwordLabel,
                                 QWidget* parent) {
    // Every page made here uses the same upload server label. Only the account, default host, web
    // address and the three texts differ from one network to the next.
    return new CAccountNetworkPage(
        CAccountNetworkPage::Setup{&account, defaultHost, QUrl(QString::fromLatin1(webAddress)),
                                   enabledText, userLabel, passwordLabel,
                                   gui::Text(6273, "Upload ser&ver:"), QString(), false},
        parent);
}

}  // namespace

CTabWebsite::CTabWebsite(const OptionsPageContext& context, QWidget* parent)
    : COptionsPage(parent) {
    // By default the address is handed to the desktop's browser; m_openUrl can be replaced.
    m_openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    CNBOptions& options = context.options;

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_network = new QComboBox(this);
    m_network->setObjectName(QStringLiteral("network"));
    m_open = new QPushButton(gui::ThemeIcon(QStringLiteral("web-browser")),
                             gui::Text(6289, "&Open the network's web page"), this);
    m_open->setObjectName(QStringLiteral("openWebPage"));
    auto* label = new QLabel(gui::Text(6297, "&Network:"), this);
    label->setBuddy(m_network);
    top->addWidget(label);
    top->addWidget(m_network, 1);
    top->addWidget(m_open);
    layout->addLayout(top);

    auto* box = new QGroupBox(this);
    auto* boxLayout = new QVBoxLayout(box);
    m_stack = new QStackedWidget(box);
    boxLayout->addWidget(m_stack);
    layout->addWidget(box, 1);

    const QString user = gui::Text(6216, "&User name:");
    const QString password = gui::Text(6217, "Pass&word:");
    struct Entry {
        QString name;
        CNetworkPage* page;
    };
    const Entry entries[] = {
        {QStringLiteral("ASMER"), new CAsmerPage(options, m_stack)},
        {QStringLiteral("Awekas"), new CAwekasPage(options, m_stack)},
        {QStringLiteral("PréviMétéo"),
         NewHttpNetworkPage(options.previMeteo, kPreviMeteoHost, "https://www.previmeteo.com/",
                            gui::Text(6290, "&Send the current conditions to PréviMétéo"), user,
                            password, m_stack)},
        {QStringLiteral("PWS Weather"),
         NewHttpNetworkPage(options.pwsWeather, kPwsWeatherHost, "https://www.pwsweather.com/",
                            gui::Text(6291, "&Send the current conditions to PWS Weather"),
                            gui::Text(6292, "&Station ID:"), password, m_stack)},
        {QStringLiteral("Wunderground"),
         NewHttpNetworkPage(
             options.wunderground, kWundergroundHost, "https://www.wunderground.com/",
             gui::Text(6293, "&Send the current conditions to Wunderground"),
             gui::Text(6292, "&Station ID:"), gui::Text(6294, "Station &key:"), m_stack)},
        {QStringLiteral("Windy"),
         NewHttpNetworkPage(options.windy, kWindyHost, "https://stations.windy.com/",
                            gui::Text(6295, "&Send the current conditions to Windy"),
                            gui::Text(6292, "&Station ID:"), gui::Text(6296, "Station pass&word:"),
                            m_stack)},
        {QStringLiteral("MQTT"), new CMqttPage(options, m_stack)},
    };
    // Adding items to the combo box can change its current index, but the signal is connected only
    // after this loop, so Show does not run while the page is being built.
    for (const Entry& e : entries) {
        m_network->addItem(e.name);
        m_stack->addWidget(e.page);
        m_pages.push_back(e.page);
    }

    connect(m_network, &QComboBox::currentIndexChanged, this, [this](int index) { Show(index); });
    connect(m_open, &QPushButton::clicked, this, [this] {
        const int index = m_network->currentIndex();
        // With no network selected, the index is -1 and the click does nothing.
        if (index < 0 || static_cast<size_t>(index) >= m_pages.size())
            return;
        const QUrl address = m_pages[static_cast<size_t>(index)]->WebAddress();
        // Only a valid, non-empty address is opened, even though Show already disables the button
        // when the address is empty.
        if (address.isValid() && !address.isEmpty())
            m_openUrl(address);
    });
}

void CTabWebsite::Show(int network) {
    // The index is bounds-checked, because the combo box reports -1 when it has no current item.
    if (network < 0 || static_cast<size_t>(network) >= m_pages.size())
        return;
    m_stack->setCurrentIndex(network);
    const QUrl address = m_pages[static_cast<size_t>(network)]->WebAddress();
    // The button is enabled only when the network has a web address, and its tooltip shows that
    // address.
    m_open->setEnabled(!address.isEmpty());
    m_open->setToolTip(address.toString());
}

void CTabWebsite::Load() {
    // Every network page loads, not just the visible one, so switching networks always shows
    // current values.
    for (CNetworkPage* page : m_pages)
        page->Load();
    m_network->setCurrentIndex(kAsmer);
    // Show is called directly because setCurrentIndex emits no signal when kAsmer is already the
    // current index.
    Show(kAsmer);
}

void CTabWebsite::Commit() {
    // Each network page writes its own settings, including the pages that are hidden.
    for (CNetworkPage* page : m_pages)
        page->Commit();
}

COptionsPage* MakeWebsitePage(const OptionsPageContext& context, QWidget* parent) {
    return new CTabWebsite(context, parent);
}
