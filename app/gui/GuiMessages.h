// The application object's messages in the desktop program: a message box
// over the main window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "NimbuloApp.h"

class CGuiMessages : public CUserMessages {
  public:
    void SetParent(QWidget* parent) { m_parent = parent; }
    // A window hidden before any message shows (the start's window, which
    // would otherwise cover it).
    void SetCover(QWidget* cover) { m_cover = cover; }
    void Show(Severity severity, const std::string& text) override;

  private:
    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_cover;
};
