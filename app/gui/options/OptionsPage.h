// A page of the options dialog and what every page works with. All pages
// exist while the dialog is open: each is loaded from the settings when the
// dialog opens, and checked and committed when the user confirms it, whether
// the user looked at it or not.
#pragma once

#include <QString>
#include <QWidget>

class CNBOptions;
class CNimbuloApp;

struct OptionsPageContext {
    CNimbuloApp& app;     // paths, strings and the core
    CNBOptions& options;  // the settings the pages edit
};

class COptionsPage : public QWidget {
  public:
    explicit COptionsPage(QWidget* parent = nullptr) : QWidget(parent) {}

    // Copies the settings into the page's controls.
    virtual void Load() = 0;
    // Empty when the page's values can be committed; otherwise a message
    // saying what to correct. The dialog shows it, brings the page forward
    // and stays open.
    virtual QString Check() const { return {}; }
    // Copies the controls back into the settings.
    virtual void Commit() = 0;
};
