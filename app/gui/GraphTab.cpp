/*
 * Runs a graph tab's window and its core work. The constructor builds a folding splitter with the
 * scrollable option pane beside the graph view, then queues a request that clones the main graphic
 * context for the tab. Every core call is packaged as a CRenderJob request: its work runs with the
 * core, and its done callback updates the pane and view, guarded by a QPointer because the tab may
 * be gone by then. Submit is the common drawing path: it runs prepared CoreCalls, processes the
 * context, reads period, stylesheet and size back into a PaneState, and presents the image into
 * the view's buffer. Shared carries the context id and buffer to the work lambdas, so the
 * destructor can still free the context after the widget is deleted.
 */
#include "GraphTab.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <ctime>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "GraphCommands.h"
#include "GuiText.h"
#include "IniFile.h"
#include "NimbuloApp.h"
#include "PaneOptions.h"
#include "PaneView.h"
#include "PrintGraph.h"
#include "RenderJob.h"

namespace {

// Tab keys start at 1, so no tab holds key 0, the key the requests here use when they belong to no
// tab's display.
std::atomic<int> g_nextKey{1};

// The bar between the option pane and the graph: a click on its button
// folds the pane away or brings it back; elsewhere it drags as usual.
class CFoldingHandle : public QSplitterHandle {
  public:
    CFoldingHandle(Qt::Orientation orientation, QSplitter* parent)
        : QSplitterHandle(orientation, parent) {
        setToolTip(gui::Text(6022, "Show or hide the options"));
    }

    // The pane counts as shown while the splitter gives its first widget, the option pane, any
    // width at all.
    bool PaneVisible() const { return splitter()->sizes().value(0) > 0; }
    void SetPaneVisible(bool visible) {
        // Before the splitter is laid out its width is 0, so 1000 is used as the total; folding
        // gives the view everything, showing gives the pane CPaneOptions::kWidth and the view the
        // rest.
        const int total = splitter()->width() > 0 ? splitter()->width() : 1000;
        splitter()->setSizes(
            {visible ? CPaneOptions::kWidth : 0, visible ? total - CPaneOptions::kWidth : total});
        update();
    }

  protected:
    QSize sizeHint() const override { return QSize(10, 10); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, 0, height());
        p.drawLine(width() - 1, 0, width() - 1, height());
        const QRect button = ButtonRect();
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(palette().color(m_pressed ? QPalette::Mid : QPalette::Button));
        p.drawRoundedRect(button.adjusted(0, 0, -1, -1), 2, 2);
        // An arrow towards where the pane goes.
        const bool visible = PaneVisible();
        const qreal cx = button.center().x() + 0.5, cy = button.center().y() + 0.5;
        // With the pane visible the tip lies at cx-2, pointing left towards where the pane folds;
        // with it folded the tip lies at cx+2, pointing right.
        const qreal dx = visible ? -2 : 2;
        const QPolygonF arrow{QPointF(cx - dx, cy - 4), QPointF(cx + dx, cy),
                              QPointF(cx - dx, cy + 4)};
        p.setBrush(palette().color(QPalette::ButtonText));
        p.setPen(Qt::NoPen);
        p.drawPolygon(arrow);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // A press on the button is kept by this handle; any other press starts the splitter's
        // usual drag.
        m_pressed = ButtonRect().contains(event->position().toPoint());
        if (m_pressed)
            update();
        else
            QSplitterHandle::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_pressed) {
            m_pressed = false;
            // The pane toggles only when the release is still over the button, so sliding off the
            // button cancels the click.
            if (ButtonRect().contains(event->position().toPoint()))
                SetPaneVisible(!PaneVisible());
            update();
        } else {
            QSplitterHandle::mouseReleaseEvent(event);
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Moves after a button press are swallowed so the click does not also drag the bar.
        if (!m_pressed)
            QSplitterHandle::mouseMoveEvent(event);
    }

  private:
    // A 40-pixel-tall button across the handle's full width, centred vertically.
    QRect ButtonRect() const { return QRect(0, height() / 2 - 20, width(), 40); }
    bool m_pressed = false;
};

class CFoldingSplitter : public QSplitter {
  public:
    using QSplitter::QSplitter;
    // Handle 1 is the bar before the second widget, between pane and view; the cast holds because
    // createHandle makes every handle a CFoldingHandle.
    CFoldingHandle* Handle() const { return static_cast<CFoldingHandle*>(handle(1)); }

  protected:
    QSplitterHandle* createHandle() override { return new CFoldingHandle(orientation(), this); }
};

void Control(CCoreInterface* core, int context, int command, int argument,
             const void* value = nullptr) {
    // The core's Control takes a non-const pointer, so the const of the callers' values is cast
    // away here; the default nullptr passes no value.
    core->Control(context, command, argument, const_cast<void*>(value));
}

// Local midnight `days` days from today.
uint32_t LocalMidnight(int days) {
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_mday += days;
    // With tm_isdst at -1, mktime works out daylight saving for the new date, and it normalises
    // tm_mday, so days -1 on the 1st gives 00:00 on the last day of the previous month.
    local.tm_isdst = -1;
    return static_cast<uint32_t>(std::mktime(&local));
}

// The format flag of an image file by its extension, compared exactly.
uint32_t ImageFormatFlag(const QString& path) {
    // Only the last three characters count: "graph.jpeg" gives "peg" and "graph.Png" gives "Png",
    // both 0, so SaveImageTo writes nothing for them.
    const QString extension = path.right(3);
    if (extension == QLatin1String("JPG") || extension == QLatin1String("jpg"))
        return kGraphJpeg;
    if (extension == QLatin1String("BMP") || extension == QLatin1String("bmp"))
        return kGraphBmp;
    if (extension == QLatin1String("PNG") || extension == QLatin1String("png"))
        return kGraphPng;
    return 0;
}

}  // namespace

// What a request of the tab shares with the render job's thread: the
// context id and the state read back after the last rendering.
struct CGraphTab::Shared {
    // Holds -1 until the clone request has run, and again after the destructor's request frees the
    // context; it is atomic because it is written and read from work on the job's thread.
    std::atomic<int> context{-1};
    // The view's buffer, which work on the job's thread crops and then presents the picture into.
    std::shared_ptr<CPresentBuffer> buffer;
    // The tab's key, set on displaying requests and passed to DropWaiting by the destructor.
    int key = 0;
};

namespace {

// Filled by a request's work on the job's thread and read by that request's done callback; each
// Submit makes a new one.
struct PaneState {
    uint32_t start = 0;
    uint32_t end = 0;
    int kindIndex = 0;
    std::string stylesheet;
    int width = 0;
    int height = 0;
    int renderMs = 0;
    std::chrono::steady_clock::time_point presented;
};

std::string InquireStylesheet(CCoreInterface* core, int context) {
    int32_t length = 0;
    // First asks for the length with kSizeQuery, then reads into a buffer one byte longer for the
    // terminator, then cuts the string at the first null in case the core wrote less.
    core->Inquire(context, kGraphStylesheet, kSizeQuery, &length);
    if (length <= 0)
        return {};
    std::string path(static_cast<size_t>(length) + 1, '\0');
    core->Inquire(context, kGraphStylesheet, 0, path.data());
    path.resize(std::char_traits<char>::length(path.c_str()));
    return path;
}

}  // namespace

CGraphTab::CGraphTab(CTabHost& host, const QString& title, QWidget* parent)
    : QWidget(parent), m_host(host), m_shared(std::make_shared<Shared>()), m_title(title) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new CFoldingSplitter(Qt::Horizontal, this);
    m_splitter = splitter;
    // The option pane scrolls where the window is shorter than the pane
    // (a small or high-density screen), instead of setting the window's
    // least height.
    auto* optionsScroller = new QScrollArea(splitter);
    optionsScroller->setObjectName(QStringLiteral("paneOptionsScroller"));
    optionsScroller->setWidgetResizable(true);
    optionsScroller->setFrameShape(QFrame::NoFrame);
    optionsScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_options = new CPaneOptions(optionsScroller);
    optionsScroller->setWidget(m_options);
    // The scroll bar's width is added so a vertical scroll bar does not cover part of the pane.
    optionsScroller->setMinimumWidth(CPaneOptions::kWidth +
                                     style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_view = new CPaneView(splitter);
    splitter->addWidget(optionsScroller);
    splitter->addWidget(m_view);
    // Only the pane may collapse to zero width, which is how the handle folds it; the view keeps
    // its width, and its stretch factor gives it any extra room.
    splitter->setCollapsible(0, true);
    splitter->setCollapsible(1, false);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({CPaneOptions::kWidth, 800});
    layout->addWidget(splitter);
    m_view->SetPlaceholder(gui::Text(6023, "Drawing the graph…"));

    // Work on the job's thread draws straight into this buffer, reaching it through Shared.
    m_shared->buffer = m_view->Buffer();
    m_shared->key = g_nextKey++;
    m_autoTimer = new QTimer(this);
    connect(m_autoTimer, &QTimer::timeout, this, &CGraphTab::UpdateNow);
    connect(m_options, &CPaneOptions::CommandRequested, this, &CGraphTab::RunPaneCommand);
    connect(m_options, &CPaneOptions::AutoUpdateToggled, this, &CGraphTab::SetAutoUpdate);

    // The tab's own context, cloned from the main graphic context: a new
    // tab starts with the default stylesheet.
    const int source = host.App().GetContextId(kContextGraphic);
    CRenderJob::Request request;
    request.key = 0;
    // Captures Shared, not the tab, so the clone's id is stored even if the tab is already gone; a
    // negative id from the core makes later drawing requests throw.
    request.work = [shared = m_shared, source](CCoreInterface* core) {
        shared->context = core->CloneContext(source, kContextGraphic);
    };
    request.done = [this, guard = QPointer<CGraphTab>(this)](const CRenderJob::Outcome& outcome) {
        if (guard && !outcome.ok)
            m_host.ShowError(gui::FromStd(outcome.message));
    };
    host.Job().Submit(std::move(request));
}

CGraphTab::~CGraphTab() {
    // Its context is freed after whatever the job still runs for it.
    m_host.Job().DropWaiting(m_shared->key);
    CRenderJob::Request request;
    request.work = [shared = m_shared](CCoreInterface* core) {
        // exchange(-1) frees the context at most once and leaves -1 behind, so later drawing
        // requests throw instead of using the freed id.
        const int context = shared->context.exchange(-1);
        if (context >= 0)
            core->FreeContext(context);
    };
    m_host.Job().Submit(std::move(request));
}

void CGraphTab::SetTitle(const QString& title) {
    m_title = title;
    emit TitleChanged(this);
}

bool CGraphTab::PaneVisible() const {
    return static_cast<CFoldingSplitter*>(m_splitter)->Handle()->PaneVisible();
}

void CGraphTab::SetPaneVisible(bool visible) {
    static_cast<CFoldingSplitter*>(m_splitter)->Handle()->SetPaneVisible(visible);
}

int CGraphTab::UpdateType() const {
    return m_options->UpdateType();
}

void CGraphTab::SetUpdateType(int type) {
    m_options->SetUpdateType(type);
}

bool CGraphTab::AutoUpdate() const {
    return m_autoTimer->isActive();
}

void CGraphTab::SetAutoUpdate(bool on) {
    m_options->SetAutoUpdate(on);
    CNimbuloApp& app = m_host.App();
    if (on) {
        // A time of 0 or less becomes 1 second; for example, 300 gives a 300000 ms interval.
        const int seconds =
            app.GetOptions().autoUpdateTime > 0 ? app.GetOptions().autoUpdateTime : 1;
        m_autoTimer->start(seconds * 1000);
    } else {
        m_autoTimer->stop();
    }
    CIniFile(app.GetOptions().GetSettingsPath(), 0600)
        .WriteString("STARTUP", "AutoUpdate", on ? "1" : "0");
}

QString CGraphTab::StylesheetPath() const {
    return m_options->StylesheetPath();
}

void CGraphTab::SetStylesheet(const QString& path) {
    m_options->SetStylesheetPath(path);
    CRenderJob::Request request;
    request.key = 0;
    // Sent with key 0 and not through Submit, so the core only records the stylesheet, and nothing
    // is drawn or shown.
    request.work = [shared = m_shared, text = path.toStdString()](CCoreInterface* core) {
        try {
            Control(core, shared->context, kGraphStylesheet, 0, text.c_str());
        } catch (const CCoreException&) {
            // The tab keeps the default stylesheet.
        }
    };
    m_host.Job().Submit(std::move(request));
}

void CGraphTab::ShowStylesheet(const QString& path) {
    m_options->SetStylesheetPath(path);
    const std::string text = path.toStdString();
    // Goes through Submit with display set, so the graph is redrawn and a core error reaches
    // ShowError through the done callback.
    Submit({[text](CCoreInterface* core, int context) {
               Control(core, context, kGraphStylesheet, 0, text.c_str());
           }},
           0, true);
}

// The period moves of the update type, as sub-commands of the period
// command, computed when the request runs.
std::vector<CGraphTab::CoreCall> CGraphTab::UpdateTypeCalls() const {
    const int type = UpdateType();
    auto period = [](int sub) {
        return
            [sub](CCoreInterface* core, int context) { Control(core, context, kCmdPeriod, sub); };
    };
    std::vector<CoreCall> calls;
    // Each update type becomes period commands run in order: choose the kind, move to now, and for
    // 9, 10, 11 and 12 step one period back, so 10 gives the previous week; 5 is the last 24 hours
    // and any other value the last 48.
    switch (type) {
        case 1: calls = {period(kPeriodDay), period(kPeriodNow)}; break;
        case 9: calls = {period(kPeriodDay), period(kPeriodNow), period(kPeriodPrevious)}; break;
        case 8:
            // Type 8 sets explicit bounds instead, from yesterday's local midnight to tomorrow's,
            // which covers yesterday and today.
            calls = {[](CCoreInterface* core, int context) {
                const uint32_t start = LocalMidnight(-1);
                const uint32_t end = LocalMidnight(1);
                Control(core, context, kCmdPeriod, kCmdPeriodStart, &start);
                Control(core, context, kCmdPeriod, kCmdPeriodEnd, &end);
            }};
            break;
        case 7: calls = {period(kPeriodWeek), period(kPeriodNow)}; break;
        case 10: calls = {period(kPeriodWeek), period(kPeriodNow), period(kPeriodPrevious)}; break;
        case 2: calls = {period(kPeriodMonth), period(kPeriodNow)}; break;
        case 11: calls = {period(kPeriodMonth), period(kPeriodNow), period(kPeriodPrevious)}; break;
        case 3: calls = {period(kPeriodYear), period(kPeriodNow)}; break;
        case 12: calls = {period(kPeriodYear), period(kPeriodNow), period(kPeriodPrevious)}; break;
        case 5: calls = {period(kPeriodLast24Hours)}; break;
        default: calls = {period(kPeriodLast48Hours)}; break;
    }
    return calls;
}

void CGraphTab::Render(bool applyUpdateType) {
    // An inactive tab redraws without moving the period, so it keeps the period it showed.
    if (applyUpdateType && !m_host.IsActiveTab(this))
        applyUpdateType = false;
    Submit(applyUpdateType ? UpdateTypeCalls() : std::vector<CoreCall>{}, 0, true);
}

void CGraphTab::UpdateNow() {
    if (m_host.IsActiveTab(this))
        Render(true);
}

void CGraphTab::Submit(std::vector<CoreCall> calls, uint32_t command, bool display) {
    // The start point of LastRequestToPictureMs.
    m_requested = std::chrono::steady_clock::now();
    auto state = std::make_shared<PaneState>();
    CRenderJob::Request request;
    // Only displaying requests carry the tab's key, so the destructor's DropWaiting can drop them;
    // the others here carry 0.
    request.key = display ? m_shared->key : 0;
    request.command = static_cast<int>(command);
    request.work = [shared = m_shared, calls = std::move(calls), command, display,
                    state](CCoreInterface* core) {
        const int context = shared->context;
        // A negative context means the clone failed or the context was freed; the throw ends the
        // work before any core call.
        if (context < 0)
            throw CCoreException(6,
                                 "This tab has no graphic context: the core refused to make one.");
        // The prepared calls (period moves, stylesheet) run before Process so the drawing uses
        // them; the timing below covers only processing and presenting.
        for (const CoreCall& call : calls)
            call(core, context);
        const auto started = std::chrono::steady_clock::now();
        core->Process(context, static_cast<int>(command), 0);
        // Non-display requests stop after processing and read nothing back.
        if (!display)
            return;
        core->Inquire(context, kCmdPeriod, kCmdPeriodStart, &state->start);
        core->Inquire(context, kCmdPeriod, kCmdPeriodEnd, &state->end);
        int32_t kind = 0;
        core->Inquire(context, kCmdPeriod, 0, &kind);
        // Period kinds are counted from kPeriodDay; the done callback passes only indexes 0 to 4
        // on to the pane.
        state->kindIndex = kind - kPeriodDay;
        state->stylesheet = InquireStylesheet(core, context);
        int32_t width = 0, height = 0;
        core->Inquire(context, kGraphImageWidth, 0, &width);
        core->Inquire(context, kGraphImageHeight, 0, &height);
        state->width = width;
        state->height = height;
        // The buffer is cropped to the image size before the core presents into it at offset 0,0.
        shared->buffer->Crop(width, height);
        GraphPresentBlock block{shared->buffer.get(), 0, 0, 0, 0, width, height};
        core->GetResult(context, kGraphPresent, 0, &block);
        state->presented = std::chrono::steady_clock::now();
        state->renderMs = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(state->presented - started)
                .count());
    };
    request.done = [this, guard = QPointer<CGraphTab>(this), state,
                    display](const CRenderJob::Outcome& outcome) {
        // Nothing touches the widget once the tab is gone, and non-display requests have no pane
        // state to show.
        if (!guard || !display)
            return;
        // Counts every finished displaying request, failed ones included.
        ++m_renderCount;
        if (!outcome.ok) {
            m_view->SetPlaceholder(gui::Text(6024, "The graph could not be drawn."));
            m_host.ShowError(gui::FromStd(outcome.message));
            emit Rendered(this, false);
            return;
        }
        // Measured from the latest Submit's timestamp to the moment the job presented the picture.
        m_requestToPictureMs =
            std::chrono::duration<double, std::milli>(state->presented - m_requested).count();
        m_options->SetPeriod(state->start, state->end);
        if (state->kindIndex >= 0 && state->kindIndex <= 4)
            m_options->SetPeriodKindIndex(state->kindIndex);
        m_options->SetStylesheetPath(gui::FromStd(state->stylesheet));
        m_options->SetRenderTime(state->renderMs);
        m_view->SetImageSize(state->width, state->height);
        // Control held: the picture spins in once.
        if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) {
            // The spin is its own request, using the same buffer and size; shown starts at 1, so
            // only a core result of 0 reports the animation as unavailable.
            CRenderJob::Request spin;
            auto shown = std::make_shared<int>(1);
            spin.work = [shared = m_shared, shown, w = state->width,
                         h = state->height](CCoreInterface* core) {
                GraphPresentBlock block{shared->buffer.get(), 0, 0, 0, 0, w, h};
                *shown = core->GetResult(shared->context, kGraphAnimate, 0, &block);
            };
            spin.done = [this, guard, shown](const CRenderJob::Outcome&) {
                if (guard && *shown == 0)
                    m_host.ShowError(gui::Text(801, "The animated presentation is not available."));
            };
            m_host.Job().Submit(std::move(spin));
        }
        emit Rendered(this, true);
    };
    m_host.Job().Submit(std::move(request));
}

void CGraphTab::RunPaneCommand(int command) {
    CNimbuloApp& app = m_host.App();
    // Builds a core call for a Control code; an empty text passes nullptr rather than an empty
    // string.
    auto control = [](int code, int argument, std::string text = {}) {
        return [code, argument, text](CCoreInterface* core, int context) {
            Control(core, context, code, argument, text.empty() ? nullptr : text.c_str());
        };
    };
    switch (command) {
        case kPaneUpdateNow: UpdateNow(); return;
        case kPaneChooseStylesheet: {
            const QString folder = gui::FromStd(app.GetOptions().GetFolders().stylesheets);
            const QString path =
                QFileDialog::getOpenFileName(this, gui::Text(6025, "Choose a Stylesheet"), folder,
                                             gui::Text(6026, "Stylesheet (*.xml);;All Files (*)"));
            // A cancelled dialog returns an empty path and changes nothing.
            if (!path.isEmpty())
                ShowStylesheet(path);
            return;
        }
        case kPaneEditStylesheet: {
            const QString path = m_options->StylesheetPath();
            if (path.isEmpty())
                return;
            const QString editor = gui::FromStd(app.GetOptions().stylesheetEditor);
            // A configured editor is started detached with the path as its only argument;
            // otherwise the desktop's handler for the file opens it.
            if (!editor.isEmpty())
                QProcess::startDetached(editor, {path});
            else
                QDesktopServices::openUrl(QUrl::fromLocalFile(path));
            return;
        }
        case kPaneReloadStylesheet: Submit({control(kGraphReload, 0)}, 0, true); return;
        default: break;
    }
    // Commands outside the range from kPaneApplyCustom to kPaneLast24Hours do nothing here.
    if (command < kPaneApplyCustom || command > kPaneLast24Hours)
        return;
    // The period kind of the pane first, then the move, then the stylesheet
    // shown in the pane.
    std::vector<CoreCall> calls{control(kCmdPeriod, kPeriodDay + m_options->PeriodKindIndex())};
    if (command == kPaneApplyCustom) {
        const uint32_t start = m_options->Start();
        const uint32_t end = m_options->End();
        calls.push_back([start, end](CCoreInterface* core, int context) {
            Control(core, context, kCmdPeriod, kCmdPeriodStart, &start);
            Control(core, context, kCmdPeriod, kCmdPeriodEnd, &end);
        });
    } else {
        static constexpr int kMoves[] = {kPeriodPrevious, kPeriodNext,        kPeriodFirst,
                                         kPeriodLast,     kPeriodLast12Hours, kPeriodLast24Hours};
        // Indexed from kPanePrevious, so the commands up to kPaneLast24Hours must follow the order
        // of kMoves: previous, next, first, last, last 12 hours, last 24 hours.
        calls.push_back(control(kCmdPeriod, kMoves[command - kPanePrevious]));
    }
    const std::string stylesheet = m_options->StylesheetPath().toStdString();
    // Sending the pane's stylesheet again keeps it in the context with the new period; an empty
    // path sends none.
    if (!stylesheet.empty())
        calls.push_back(control(kGraphStylesheet, 0, stylesheet));
    Submit(std::move(calls), 0, true);
}

void CGraphTab::SaveImage(bool saveAs) {
    QString path = m_imagePath;
    if (saveAs || path.isEmpty()) {
        const QStringList filters{QStringLiteral("Jpeg Files (*.jpg)"),
                                  QStringLiteral("BMP Files (*.bmp)"),
                                  QStringLiteral("PNG Files (*.png)")};
        // PNG is the preselected filter; the dialog writes the filter the user picks back into
        // chosen.
        QString chosen = filters[2];
        path = QFileDialog::getSaveFileName(this, gui::Title(33116, "Save Graph Image As"),
                                            SuggestedImagePath(),
                                            filters.join(QStringLiteral(";;")), &chosen);
        if (path.isEmpty())
            return;
        // A name without a suffix gets the chosen filter's: "PNG Files (*.png)" taken after "*."
        // is "png)", and chopped(1) leaves "png".
        if (QFileInfo(path).suffix().isEmpty())
            path += QLatin1Char('.') + chosen.section(QLatin1String("*."), 1).chopped(1);
        // Remembered so that a later plain save writes to the same file without asking.
        m_imagePath = path;
    }
    SaveImageTo(path);
}

// The last image saved from this tab, or the tab's title as a PNG in the
// user's pictures folder (the home folder where there is none): never the
// folder the program happened to be started from.
QString CGraphTab::SuggestedImagePath() const {
    if (!m_imagePath.isEmpty())
        return m_imagePath;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString name = Title();
    // A slash would name a folder, so "Week 1/2" becomes "Week 1-2.png".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

void CGraphTab::SaveImageTo(const QString& path) {
    const uint32_t flag = ImageFormatFlag(path);
    // Unknown extensions save nothing and show no error.
    if (flag == 0)
        return;
    CRenderJob::Request request;
    request.command = static_cast<int>(flag | kGraphSaveFile);
    request.work = [shared = m_shared, flag, file = path.toStdString()](CCoreInterface* core) {
        // Renders in the chosen format, then GetResult writes the result to the file at the path.
        core->Process(shared->context, static_cast<int>(flag | kGraphSaveFile), 0);
        core->GetResult(shared->context, kGraphSaveFile, 0, const_cast<char*>(file.c_str()));
    };
    request.done = [this, guard = QPointer<CGraphTab>(this)](const CRenderJob::Outcome& outcome) {
        if (guard && !outcome.ok)
            m_host.ShowError(gui::FromStd(outcome.message));
    };
    m_host.Job().Submit(std::move(request));
}

void CGraphTab::Print(bool preview, const gui::PrinterChooser& choose) {
    // The printer picture goes through a BMP file named print in the program's home folder, read
    // back here once the job is done.
    const QString bitmap = gui::FromStd(m_host.App().GetPaths().InHome("print"));
    CRenderJob::Request request;
    request.command = static_cast<int>(kGraphBmp | kGraphSaveFile);
    request.work = [shared = m_shared, file = bitmap.toStdString()](CCoreInterface* core) {
        core->Process(shared->context, static_cast<int>(kGraphBmp | kGraphSaveFile), 0);
        core->GetResult(shared->context, kGraphSaveFile, 0, const_cast<char*>(file.c_str()));
    };
    request.done = [this, guard = QPointer<CGraphTab>(this), bitmap, preview,
                    choose](const CRenderJob::Outcome& outcome) {
        if (!guard)
            return;
        if (!outcome.ok) {
            m_host.ShowError(gui::FromStd(outcome.message));
            return;
        }
        // The format is given explicitly because the file name has no extension.
        const QImage picture(bitmap, "BMP");
        if (picture.isNull()) {
            m_host.ShowError(gui::Format(
                6400, "The picture for the printer could not be read from {0}.", {bitmap}));
            return;
        }
        if (preview)
            gui::PreviewPicture(picture, m_title, window());
        else
            gui::PrintPicture(picture, m_title, choose, window());
    };
    m_host.Job().Submit(std::move(request));
}
