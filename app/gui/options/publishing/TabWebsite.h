// The website page: the weather networks the current conditions are sent to,
// one sub-page each behind a drop-down list, and a button that opens the
// chosen network's public web page.
#pragma once

#include <QUrl>

#include <functional>
#include <vector>

#include "options/OptionsPage.h"

class QComboBox;
class QPushButton;
class QStackedWidget;

// One network's settings. Every sub-page is loaded and committed with the
// page, whether it was shown or not.
class CNetworkPage : public QWidget {
  public:
    explicit CNetworkPage(QWidget* parent) : QWidget(parent) {}
    virtual void Load() = 0;
    virtual void Commit() = 0;
    // The network's public home page; empty when it has none.
    virtual QUrl WebAddress() const = 0;
};

class CTabWebsite : public COptionsPage {
  public:
    CTabWebsite(const OptionsPageContext& context, QWidget* parent);

    void Load() override;
    void Commit() override;

    // How a web page is opened: by default the desktop's browser.
    using UrlOpener = std::function<void(const QUrl&)>;
    void SetUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // The positions of the drop-down list.
    enum Network { kAsmer, kAwekas, kPreviMeteo, kPwsWeather, kWunderground, kWindy, kMqtt };

  private:
    void Show(int network);

    QComboBox* m_network;
    QStackedWidget* m_stack;
    QPushButton* m_open;
    std::vector<CNetworkPage*> m_pages;
    UrlOpener m_openUrl;
};
