/*
 * Lets a station plugin show an options form of check boxes through the exported
 * NimbuloShowOptionsForm, and hands back the user's choices. The form is available only between
 * OfferPluginOptionsForm and WithdrawPluginOptionsForm, which set the shared flag and parent. It
 * also works only when called on the user-interface thread.
 */
#include "weather/PluginOptionsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Touched on the user-interface thread only.
bool g_offered = false;
// A QPointer, so it becomes null if the parent widget is destroyed, and the dialog then opens
// without a parent.
QPointer<QWidget> g_parent;

bool OnUserInterfaceThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    // A plain QCoreApplication, as in a program without widgets, counts as no user-interface
    // thread.
    return qobject_cast<const QApplication*>(application) != nullptr &&
           QThread::currentThread() == application->thread();
}

}  // namespace

CPluginOptionsDialog::CPluginOptionsDialog(const NbOptionsForm& form, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(form.caption != nullptr ? form.caption : "Nimbulo"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QString::fromUtf8(form.group != nullptr ? form.group : ""), this);
    auto* groupLayout = new QVBoxLayout(group);
    // Stops at checkCount, or at once when checks is null.
    for (int i = 0; i < form.checkCount && form.checks != nullptr; ++i) {
        const NbOptionsCheck& check = form.checks[i];
        auto* box =
            new QCheckBox(QString::fromUtf8(check.text != nullptr ? check.text : ""), group);
        box->setChecked(check.checked != 0);
        groupLayout->addWidget(box);
        m_checks << box;
    }
    layout->addWidget(group);
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

void CPluginOptionsDialog::Store(NbOptionsForm& form) const {
    // Bounded by both counts, so a form with fewer entries than the dialog has boxes gets only its
    // own.
    for (int i = 0; i < form.checkCount && i < m_checks.size(); ++i)
        form.checks[i].checked = m_checks[i]->isChecked() ? 1 : 0;
}

void OfferPluginOptionsForm(QWidget* parent) {
    g_parent = parent;
    g_offered = true;
}

void WithdrawPluginOptionsForm() {
    g_offered = false;
    g_parent = nullptr;
}

extern "C" int NimbuloShowOptionsForm(NbOptionsForm* form) {
    // A dialog can only run on the user-interface thread; a plugin asking
    // from another thread gets no form rather than a crash or a deadlock.
    if (form == nullptr || !OnUserInterfaceThread() || !g_offered)
        return -1;
    CPluginOptionsDialog dialog(*form, g_parent);
    // exec blocks in a nested event loop until the dialog closes. Cancel returns 0 and leaves the
    // form untouched; OK returns 1 after Store.
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    dialog.Store(*form);
    return 1;
}
