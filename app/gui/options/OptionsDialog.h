// The options dialog: the categories of settings as large icons along the
// top, the pages of the chosen category as tabs below them, OK and Cancel.
// Every page is made and loaded when the dialog opens. OK first asks every
// page to check its values (the first page with a complaint is brought
// forward with its message and the dialog stays open), then commits the
// pages in their commit order, writes config.cfg, and warns about a first
// plugin without sources and about new tabs without a stylesheet; answering
// No to either keeps the dialog open (the settings are already committed).
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

#include "options/OptionsPages.h"

class QDialogButtonBox;
class QListWidget;
class QScrollArea;
class QTabWidget;

class COptionsDialog : public QDialog {
    Q_OBJECT

  public:
    COptionsDialog(const OptionsPageContext& context, std::vector<OptionsPageInfo> pages,
                   QWidget* parent = nullptr);

    // The page of that tab title (OptionsPageTitle), null if absent.
    COptionsPage* Page(int title) const;
    void SelectCategory(int category);
    int CurrentCategory() const;
    QListWidget* Categories() const { return m_categories; }
    QTabWidget* Tabs() const { return m_tabs; }
    // The page of the current tab.
    COptionsPage* CurrentPage() const;
    QDialogButtonBox* Buttons() const { return m_buttons; }

    // Answers the Yes/No warnings of the confirmation; a message box unless
    // set.
    void SetQuestion(std::function<bool(const QString&)> ask) { m_ask = std::move(ask); }
    // Shows a page's complaint or a failure to write the settings; a message
    // box unless set.
    void SetMessage(std::function<void(const QString&)> show) { m_show = std::move(show); }

    // OK: the confirmation described above.
    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Entry {
        OptionsPageInfo info;
        COptionsPage* page;
        QScrollArea* scroller;  // the page's tab: pages taller than the dialog scroll
    };
    bool Ask(const QString& text);
    void Show(const QString& text);
    void LayOutCategories(int width);

    OptionsPageContext m_context;
    std::vector<Entry> m_pages;
    QListWidget* m_categories;
    QTabWidget* m_tabs;
    QDialogButtonBox* m_buttons;
    int m_category = -1;
    std::function<bool(const QString&)> m_ask;
    std::function<void(const QString&)> m_show;
};
