#include "GuiMessages.h"

#include <QMessageBox>

void CGuiMessages::Show(Severity severity, const std::string& text) {
    const QString title = QStringLiteral("Nimbulo");
    const QString message = QString::fromStdString(text);
    if (m_cover != nullptr)
        m_cover->hide();
    switch (severity) {
        case kError: QMessageBox::critical(m_parent, title, message); break;
        case kWarning: QMessageBox::warning(m_parent, title, message); break;
        case kInformation: QMessageBox::information(m_parent, title, message); break;
    }
}
