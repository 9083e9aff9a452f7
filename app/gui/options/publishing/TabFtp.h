// The FTP page: the server, account and connection settings that the FTP
// exports and the real-time export share.
#pragma once

#include "options/OptionsPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace publishing {
class CPathField;
}

class CTabFTP : public COptionsPage {
  public:
    CTabFTP(const OptionsPageContext& context, QWidget* parent);

    void Load() override;
    QString Check() const override;
    void Commit() override;

  private:
    CNBOptions& m_options;
    QLineEdit* m_server;
    QLineEdit* m_port;
    QComboBox* m_protocol;
    publishing::CPathField* m_caFile;
    QLineEdit* m_login;
    QLineEdit* m_password;
    QCheckBox* m_dynamic;
    QCheckBox* m_activeMode;
    QCheckBox* m_restart;
};
