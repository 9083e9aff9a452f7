// The HTTP page: the port and address the program's own web server listens
// on, and whether it starts with the program.
#pragma once

#include "options/OptionsPage.h"

class QCheckBox;
class QLineEdit;

class CTabHTTP : public COptionsPage {
  public:
    CTabHTTP(const OptionsPageContext& context, QWidget* parent);

    void Load() override;
    QString Check() const override;
    void Commit() override;

  private:
    CNBOptions& m_options;
    QLineEdit* m_port;
    QLineEdit* m_address;
    QCheckBox* m_atStartup;
};
