// The application object's messages in the desktop program: a message box
// over the main window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "NimbuloApp.h"

class CGuiMessages : public CUserMessages {
  public:
    void SetParent(QWidget* parent) { m_parent = parent; }
    void Show(Severity severity, const std::string& text) override;

  private:
    QPointer<QWidget> m_parent;
};
