/*
 * Lets the user declare the current weather condition from a Weather menu, in place of the
 * computed one, and records each declaration in the reports.csv journal. CWeatherConditions builds
 * one checkable action per kConditions entry. On a choice, it either goes back to the automatic
 * condition at once or opens a CWeatherConditionsDlg for a comment; when that dialog finishes,
 * Apply sends the code, comment, time and validity to the core through the render job. The
 * dialog's OK appends a journal line before closing, and a failed write keeps it open.
 */
#include "weather/WeatherConditions.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cerrno>
#include <system_error>

#include "CoreException.h"
#include "CoreInterface.h"
#include "GuiText.h"
#include "Icons.h"
#include "NimbuloApp.h"
#include "RenderJob.h"

namespace {

// What the core is told besides the code. No context interprets them; they
// travel for the contexts that may one day (the comment, the moment of the
// declaration as 32-bit seconds, and how long it is meant to hold).
constexpr int kCmdConditionComment = 287;
constexpr int kCmdConditionTime = 288;
constexpr int kCmdConditionValidity = 289;

// The commands in menu order, with their codes and English names. The
// numbering of the commands is not that of the codes: snow, sleet and fog
// were added after the rain commands.
struct Condition {
    int command;
    int code;
    const char* name;
};
// Commands run from 33100 to 33113 in menu order while codes follow their own order, so both
// directions go through this table: command 33106 is code 7, and code 6 is command 33108.
constexpr Condition kConditions[] = {
    {33100, 0, "&Sunny"},
    {33101, 1, "&Partly Cloudy"},
    {33102, 2, "&Cloudy"},
    {33103, 3, "&Heavy Clouds"},
    {33104, 4, "&Light Rain"},
    {33105, 5, "Heavy &Rain"},
    {33106, 7, "S&now"},
    {33107, 8, "Sl&eet"},
    {33108, 6, "&Fog"},
    {33109, 9, "&Thunderstorm"},
    {33110, 10, "Clear Ni&ght"},
    {33111, 11, "Partly Cloudy N&ight"},
    {33112, 12, "Cl&oudy Night"},
    {33113, kUnknownWeather, "&Automatic\nGo back to the condition Nimbulo computes"},
};

// Linear search of the table; null for a command not in it.
const Condition* Find(int command) {
    for (const Condition& c : kConditions) {
        if (c.command == command)
            return &c;
    }
    return nullptr;
}

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

QIcon PictureIcon(const std::string& path) {
    return QFileInfo::exists(QString::fromStdString(path)) ? QIcon(QString::fromStdString(path))
                                                           : QIcon();
}

}  // namespace

namespace weather {

int CodeOfCommand(int command) {
    const Condition* c = Find(command);
    return c != nullptr ? c->code : -1;
}

// The first entry with the code, or -1 when no entry has it.
int CommandOfCode(int code) {
    for (const Condition& c : kConditions) {
        if (c.code == code)
            return c.command;
    }
    return -1;
}

QString ConditionName(int code) {
    // The unknown code is named "Unknown" here rather than by the Automatic entry's caption.
    if (code == kUnknownWeather)
        return gui::Text(6352, "Unknown");
    const int command = CommandOfCode(code);
    // A code with no command gets an empty name.
    if (command < 0)
        return {};
    // Otherwise the name is the caption gui::Caption gives for the command, passed through
    // gui::WithoutMnemonic; code 7 goes to command 33106, whose default is "S&now".
    return gui::WithoutMnemonic(gui::Caption(command, Find(command)->name));
}

// Turns each line break into one space so the comment fits one journal line. A CRLF pair counts as
// one break and a lone CR or LF as one each, so "a\r\nb\n\nc" gives "a b  c".
std::string OneLine(const std::string& comment) {
    std::string line;
    line.reserve(comment.size());
    for (size_t i = 0; i < comment.size(); ++i) {
        const char c = comment[i];
        if (c == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n') {
            line += ' ';
            ++i;
        } else if (c == '\r' || c == '\n') {
            line += ' ';
        } else {
            line += c;
        }
    }
    return line;
}

std::string JournalLine(std::time_t when, const std::string& comment) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[128];
    // "%c" writes the locale's date and time; if that does not fit in 128 bytes, strftime returns
    // 0 and the stamp is empty. Each line is stamp, tab, comment, CRLF.
    const size_t length = std::strftime(stamp, sizeof stamp, "%c", &local);
    return std::string(stamp, length) + "\t" + OneLine(comment) + "\r\n";
}

bool AppendToJournal(const std::string& path, const std::string& line, std::string* error) {
    // O_APPEND puts each write at the file's end, and O_CREAT makes the file on first use with
    // mode 0644, less the umask.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = ErrnoText(errno);
        return false;
    }
    ssize_t written;
    // Repeated as long as write fails with EINTR.
    do {
        written = write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    // errno is saved here because close below may change it.
    const int writeError = errno;
    const bool whole = written == static_cast<ssize_t>(line.size());
    const bool closed = close(fd) == 0;
    // The file is already closed. A short write fails: a non-negative short count is reported as a
    // full disk, a negative one by its errno.
    if (!whole) {
        *error = written < 0 ? ErrnoText(writeError) : "the disk is full";
        return false;
    }
    // A close error is reported only when the write was whole.
    if (!closed) {
        *error = ErrnoText(errno);
        return false;
    }
    return true;
}

}  // namespace weather

// ---------------------------------------------------------------- dialog

CWeatherConditionsDlg::CWeatherConditionsDlg(CNimbuloApp& app, int code, QWidget* parent)
    : QDialog(parent), m_app(app), m_code(code) {
    const CNBOptions& o = app.GetOptions();
    // Only codes 0 to kWeatherCodes-1 index the options' pictures and comments; any other code
    // gets the application icon and an empty comment.
    const bool known = code >= 0 && code < kWeatherCodes;
    setWindowTitle(gui::Text(6351, "Declare the Weather"));
    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(16);

    auto* picture = new QLabel(this);
    const QIcon icon = known ? PictureIcon(o.conditionPictures[code]) : QIcon();
    // The application icon stands in when the condition's picture file is missing.
    picture->setPixmap(icon.isNull() ? gui::AppIcon().pixmap(64, 64) : icon.pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(picture, 0, 0, 3, 1);

    auto* name = new QLabel(QStringLiteral("<b>%1</b>").arg(weather::ConditionName(code)), this);
    name->setTextFormat(Qt::RichText);
    QFont large = name->font();
    large.setPointSizeF(large.pointSizeF() * 1.25);
    name->setFont(large);
    layout->addWidget(name, 0, 1);
    auto* about = new QLabel(gui::Text(6353,
                                       "Nimbulo shows this condition instead of the one it "
                                       "computes, for the next four hours. Your comment goes "
                                       "into the journal reports.csv."),
                             this);
    about->setWordWrap(true);
    about->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(about, 1, 1);

    m_comment = new QPlainTextEdit(this);
    m_comment->setObjectName(QStringLiteral("comment"));
    m_comment->setTabChangesFocus(true);
    // The stored comment for the code is the starting text; the selectAll below lets typing
    // replace it.
    m_comment->setPlainText(known ? QString::fromStdString(o.conditionComments[code]) : QString());
    auto* commentLabel = new QLabel(gui::Text(6354, "&Comment:"), this);
    commentLabel->setBuddy(m_comment);
    auto* commentBox = new QVBoxLayout;
    commentBox->addWidget(commentLabel);
    commentBox->addWidget(m_comment, 1);
    layout->addLayout(commentBox, 2, 1);
    layout->setRowStretch(2, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(gui::Text(6355, "&Declare"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 3, 0, 1, 2);
    resize(520, 320);
    m_comment->setFocus();
    m_comment->selectAll();
}

QString CWeatherConditionsDlg::Comment() const {
    return m_comment->toPlainText();
}

void CWeatherConditionsDlg::accept() {
    const std::time_t now = std::time(nullptr);
    const std::string path = m_app.GetPaths().InHome("reports.csv");
    std::string error;
    // The journal line is written before the dialog closes. On failure, the error is shown and
    // accept returns without closing, so the user can try again or cancel.
    if (!weather::AppendToJournal(path, weather::JournalLine(now, Comment().toStdString()),
                                  &error)) {
        m_app.GetMessages().Show(
            CUserMessages::kError,
            gui::Format(6356,
                        "The declaration cannot be written to the journal {0}: {1}.\nCheck that "
                        "the file can be written, or choose Cancel to declare the condition "
                        "without a comment.",
                        {QString::fromStdString(path), QString::fromStdString(error)})
                .toStdString());
        return;
    }
    // The confirmation time is the same `now` stamped on the journal line.
    m_confirmedAt = now;
    QDialog::accept();
}

// ---------------------------------------------------------------- commands

CWeatherConditions::CWeatherConditions(CNimbuloApp& app, CRenderJob& job, QWidget* window)
    : QObject(window), m_app(app), m_job(job), m_window(window) {
    m_menu = new QMenu(gui::Text(6350, "&Weather"), window);
    m_group = new QActionGroup(this);
    // Exclusive, so checking one condition unchecks the others.
    m_group->setExclusive(true);
    const CNBOptions& o = app.GetOptions();
    for (const Condition& c : kConditions) {
        // The Automatic entry follows a separator and gets no picture.
        if (c.command == weather::kAutomaticCommand)
            m_menu->addSeparator();
        auto* action = new QAction(gui::Caption(c.command, c.name), this);
        action->setStatusTip(gui::Tip(c.command, c.name));
        action->setCheckable(true);
        if (c.command != weather::kAutomaticCommand)
            action->setIcon(PictureIcon(o.conditionPictures[c.code]));
        m_group->addAction(action);
        m_menu->addAction(action);
        const int command = c.command;
        // command is copied into the lambda so that each action runs its own command.
        connect(action, &QAction::triggered, this, [this, command] { Run(command); });
        m_actions[command] = action;
    }
    UpdateChecks();
}

void CWeatherConditions::Run(int command) {
    const int code = weather::CodeOfCommand(command);
    // Commands not in the table are ignored.
    if (code < 0)
        return;
    // Automatic applies at once, with no dialog, an empty comment and time 0.
    if (command == weather::kAutomaticCommand) {
        m_code = kUnknownWeather;
        m_automatic = true;
        UpdateChecks();
        Apply(code, std::string(), 0);
        return;
    }
    // The exclusive group has just checked the clicked action; UpdateChecks moves the check back
    // to the pending condition, and the open dialog comes to the front.
    if (m_dialog != nullptr) {  // one declaration at a time
        UpdateChecks();
        m_dialog->raise();
        return;
    }
    m_code = code;
    m_automatic = false;
    // The menu marks the chosen condition before the dialog opens, since both OK and Cancel apply
    // it.
    UpdateChecks();
    auto* dialog = new CWeatherConditionsDlg(m_app, code, m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, code, dialog](int result) {
        // OK: the comment and the moment of confirmation; Cancel: the code
        // still applies, with no comment, declared now.
        if (result == QDialog::Accepted)
            Apply(code, dialog->Comment().toStdString(), dialog->ConfirmedAt());
        else
            Apply(code, std::string(), std::time(nullptr));
    });
    m_dialog = dialog;
    dialog->open();
}

void CWeatherConditions::Apply(int code, const std::string& comment, std::time_t time) {
    const uint32_t validity = m_app.GetOptions().validityTime;
    CRenderJob::Request request;
    // The lambda holds its own copy of the comment, so c_str stays valid while the work runs. The
    // time is cut to 32 unsigned bits, and the validity is the options' value when Apply is
    // called.
    request.work = [code, comment, time, validity](CCoreInterface* core) {
        int32_t value = code;
        // Four commands go to the broadcast context in turn: code, comment, time, validity.
        core->Control(kBroadcastContext, kCmdConditions, 0, &value);
        core->Control(kBroadcastContext, kCmdConditionComment, 0,
                      const_cast<char*>(comment.c_str()));
        uint32_t seconds = static_cast<uint32_t>(time);
        core->Control(kBroadcastContext, kCmdConditionTime, 0, &seconds);
        uint32_t validFor = validity;
        core->Control(kBroadcastContext, kCmdConditionValidity, 0, &validFor);
    };
    // Applied is emitted whether or not the work succeeded; a failure is first shown as an error.
    request.done = [this, code](const CRenderJob::Outcome& outcome) {
        if (!outcome.ok)
            m_app.GetMessages().Show(CUserMessages::kError, outcome.message);
        emit Applied(code);
    };
    m_job.Submit(std::move(request));
}

void CWeatherConditions::UpdateChecks() {
    // Automatic is checked only while m_automatic holds. Any other action is checked only when not
    // automatic and its code equals m_code.
    for (const auto& [command, action] : m_actions) {
        const bool checked = command == weather::kAutomaticCommand
                                 ? m_automatic
                                 : !m_automatic && weather::CodeOfCommand(command) == m_code;
        action->setChecked(checked);
    }
}
