// A graph tab: the document (its own graphic context in the core, cloned
// from the main graphic context) and its window (the option pane beside the
// graph view, split by a bar whose button folds the pane away). Every core
// call of a tab goes through the render job.
#pragma once

#include <QString>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>

#include "PrintGraph.h"

class CGraphTab;
class CNimbuloApp;
class CPaneOptions;
class CPaneView;
class CRenderJob;
class QSplitter;
class QTimer;

// What a tab needs from the main window.
class CTabHost {
  public:
    virtual ~CTabHost() = default;
    virtual CNimbuloApp& App() = 0;
    virtual CRenderJob& Job() = 0;
    virtual bool IsActiveTab(const CGraphTab* tab) const = 0;
    // While the program starts or closes, activation draws nothing.
    virtual bool IsStartingOrClosing() const = 0;
    virtual void ShowError(const QString& text) = 0;
};

class CGraphTab : public QWidget {
    Q_OBJECT

  public:
    CGraphTab(CTabHost& host, const QString& title, QWidget* parent = nullptr);
    ~CGraphTab() override;

    QString Title() const { return m_title; }
    void SetTitle(const QString& title);
    bool PaneVisible() const;
    void SetPaneVisible(bool visible);
    int UpdateType() const;
    void SetUpdateType(int type);
    bool AutoUpdate() const;
    // Starts or stops the automatic-update timer (`AutoUpdateTime` seconds)
    // and writes `STARTUP` `AutoUpdate`.
    void SetAutoUpdate(bool on);
    // The stylesheet the core holds for this tab, as last read back.
    QString StylesheetPath() const;
    // Hands the core a stylesheet (restoring a tab); a failure is ignored.
    void SetStylesheet(const QString& path);
    // Draws the graph with another stylesheet; a failure is shown.
    void ShowStylesheet(const QString& path);

    // Draws the graph again, first moving the period by the update type
    // when `applyUpdateType` is set.
    void Render(bool applyUpdateType);
    // Update-now: only the active tab acts.
    void UpdateNow();
    // The pane's commands (PaneCommand); period moves also come from the
    // main window's tool bar.
    void RunPaneCommand(int command);
    void SaveImage(bool saveAs);
    // Renders in the format of the path's extension and writes the file
    // (through the job); an extension other than jpg, bmp or png, in small
    // or capital letters, saves nothing.
    void SaveImageTo(const QString& path);
    // Where the save dialog starts.
    QString SuggestedImagePath() const;
    // Renders a bitmap for the printer (through the job), then prints it on
    // the printer `choose` gives, or opens the print preview.
    void Print(bool preview, const gui::PrinterChooser& choose);

    CPaneOptions* Options() const { return m_options; }
    CPaneView* View() const { return m_view; }
    int RenderCount() const { return m_renderCount; }
    // Time from the last request to its picture being handed to the view.
    double LastRequestToPictureMs() const { return m_requestToPictureMs; }

  signals:
    void TitleChanged(CGraphTab* tab);
    // A rendering ended (successfully or not) and the pane shows its state.
    void Rendered(CGraphTab* tab, bool ok);

  private:
    struct Shared;
    using CoreCall = std::function<void(class CCoreInterface* core, int context)>;
    void Submit(std::vector<CoreCall> calls, uint32_t command, bool display);
    std::vector<CoreCall> UpdateTypeCalls() const;

    CTabHost& m_host;
    std::shared_ptr<Shared> m_shared;
    QString m_title;
    QString m_imagePath;
    QSplitter* m_splitter;
    CPaneOptions* m_options;
    CPaneView* m_view;
    QTimer* m_autoTimer;
    int m_renderCount = 0;
    std::chrono::steady_clock::time_point m_requested;
    double m_requestToPictureMs = 0;
};
