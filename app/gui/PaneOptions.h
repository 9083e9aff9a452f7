// The option pane of a graph tab: the stylesheet, the period shown (its kind,
// a custom start and end, the moves), how the period follows the clock and
// the automatic update. It holds no core state: the tab reads its controls
// and fills them from what the core answered after a rendering.
#pragma once

#include <QWidget>

#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;

// Pane commands, numbered as the main window's commands reach them.
enum PaneCommand : int {
    kPaneUpdateNow = 1005,
    kPaneChooseStylesheet = 1007,
    kPaneEditStylesheet = 1014,
    kPaneReloadStylesheet = 1182,
    kPaneApplyCustom = 2231,
    kPanePrevious = 2232,
    kPaneNext = 2233,
    kPaneFirst = 2234,
    kPaneLast = 2235,
    kPaneLast12Hours = 2236,
    kPaneLast24Hours = 2237,
};

// The update types in the order of the list; a type not in it shows as the
// last entry (type 6, the last 48 hours).
int UpdateTypeAt(int position);
int PositionOfUpdateType(int type);

class CPaneOptions : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 240;

    explicit CPaneOptions(QWidget* parent = nullptr);

    // Period kind index 0-4 (day, week, month, year, custom).
    int PeriodKindIndex() const;
    void SetPeriodKindIndex(int index);
    // Custom start and end, local time in seconds.
    uint32_t Start() const;
    uint32_t End() const;
    void SetPeriod(uint32_t start, uint32_t end);
    QString StylesheetPath() const;
    void SetStylesheetPath(const QString& path);
    int UpdateType() const;
    void SetUpdateType(int type);
    bool AutoUpdate() const;
    void SetAutoUpdate(bool on);  // no signal
    void SetRenderTime(int milliseconds);
    int RenderTime() const { return m_renderTime; }

  signals:
    void CommandRequested(int command);
    void AutoUpdateToggled(bool on);

  private:
    QLineEdit* m_stylesheet;
    QButtonGroup* m_kinds;
    QDateTimeEdit* m_start;
    QDateTimeEdit* m_end;
    QComboBox* m_updateType;
    QCheckBox* m_autoUpdate;
    QLabel* m_renderTimeLabel;
    int m_renderTime = 0;
};
