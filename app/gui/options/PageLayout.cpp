/*
 * Widget builders shared by the options pages. PageColumn gives a page its padded vertical layout,
 * and AddGroup stacks titled form groups into it. CNumberField keeps the value it was last set to,
 * so an untouched field gives back exactly that value. CFileField pairs a path edit with a browse
 * button.
 */
#include "options/PageLayout.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "GuiText.h"
#include "Icons.h"
#include "options/OptionsValues.h"

namespace options {

QVBoxLayout* PageColumn(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    return column;
}

QFormLayout* AddGroup(QVBoxLayout* column, const QString& title, QWidget* page) {
    auto* group = new QGroupBox(title, page);
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(group);
    return form;
}

CNumberField::CNumberField(const QString& name, bool integer, QWidget* parent)
    : QLineEdit(parent), m_integer(integer) {
    setObjectName(name);
    setMaximumWidth(140);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void CNumberField::SetFloat(float value) {
    m_float = value;
    m_shown = FloatText(value);
    setText(m_shown);
}

void CNumberField::SetInt(int value) {
    m_int = value;
    m_shown = QString::number(value);
    setText(m_shown);
}

// The text is parsed only when it differs from what SetFloat or SetInt last showed. Otherwise the
// stored value of the field's own type is returned, with ok true.
float CNumberField::Float(bool* ok) const {
    if (!Changed()) {
        if (ok != nullptr)
            *ok = true;
        return m_integer ? static_cast<float>(m_int) : m_float;
    }
    return ParseFloat(text(), ok);
}

int CNumberField::Int(bool* ok) const {
    if (!Changed()) {
        if (ok != nullptr)
            *ok = true;
        // An untouched float field is truncated toward zero, so 2.9 gives 2.
        return m_integer ? m_int : static_cast<int>(m_float);
    }
    // Changed text is read as a whole number only, so "3.5" sets ok false.
    return text().trimmed().toInt(ok);
}

CFileField::CFileField(const QString& name, const QString& title, const QString& folder,
                       const QString& filter, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(name);
    m_edit->setClearButtonEnabled(true);
    auto* browse = new QPushButton(gui::ThemeIcon(QStringLiteral("document-open")),
                                   gui::Text(6042, "Browse…"), this);
    browse->setObjectName(name + QStringLiteral("Browse"));
    row->addWidget(m_edit, 1);
    row->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this, title, folder, filter] {
        const QFileInfo current(m_edit->text());
        // The dialog starts in the folder of the current path when the field is not empty and that
        // folder exists. Otherwise it starts in the given folder.
        const QString start =
            !m_edit->text().isEmpty() && current.dir().exists() ? current.absolutePath() : folder;
        const QString path = QFileDialog::getOpenFileName(this, title, start, filter);
        if (!path.isEmpty())
            m_edit->setText(path);
    });
}

}  // namespace options
