// The sub-pages of the website page, one per weather network.
#pragma once

#include "NBOptions.h"
#include "TabWebsite.h"

class QButtonGroup;
class QCheckBox;
class QFormLayout;
class QLineEdit;

namespace publishing {
class CPathField;
}

// A network reached with an account: user name and password, and for the
// networks reached over HTTP their upload server and certificate authority.
class CAccountNetworkPage : public CNetworkPage {
  public:
    struct Setup {
        NetworkAccount* account;
        const char* defaultHost;  // nullptr: no server fields
        QUrl webAddress;
        QString enabledText;
        QString userLabel;
        QString passwordLabel;
        QString hostLabel;
        QString note;      // shown under the fields when not empty
        bool serverFirst;  // the server rows above the account's
    };
    CAccountNetworkPage(const Setup& setup, QWidget* parent);

    void Load() override;
    void Commit() override;
    QUrl WebAddress() const override { return m_setup.webAddress; }

  protected:
    QFormLayout* Form() const { return m_form; }

  private:
    Setup m_setup;
    QFormLayout* m_form;
    QCheckBox* m_enabled;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_host = nullptr;
    publishing::CPathField* m_caFile = nullptr;
};

// Awekas adds the language of its station page.
class CAwekasPage : public CAccountNetworkPage {
  public:
    CAwekasPage(CNBOptions& options, QWidget* parent);
    void Load() override;
    void Commit() override;

  private:
    CNBOptions& m_options;
    QButtonGroup* m_language;
};

// The MQTT broker adds the topic and whether the broker keeps the message.
class CMqttPage : public CAccountNetworkPage {
  public:
    CMqttPage(CNBOptions& options, QWidget* parent);
    void Load() override;
    void Commit() override;

  private:
    CNBOptions& m_options;
    QLineEdit* m_topic;
    QCheckBox* m_retain;
};

// ASMER receives a text file over FTP on a server of its own.
class CAsmerPage : public CNetworkPage {
  public:
    CAsmerPage(CNBOptions& options, QWidget* parent);
    void Load() override;
    void Commit() override;
    QUrl WebAddress() const override;

  private:
    CNBOptions& m_options;
    QCheckBox* m_enabled;
    QLineEdit* m_server;
    QCheckBox* m_active;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_directory;
};
