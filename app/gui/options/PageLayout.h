// Building blocks shared by the options pages: a form with titled groups,
// number fields that read back exactly what they showed, and a text field
// with a button that chooses a file.
#pragma once

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace options {

// A page's outer layout: groups stacked from the top, the rest left empty.
QVBoxLayout* PageColumn(QWidget* page);
// A titled group holding a form; added to `column`.
QFormLayout* AddGroup(QVBoxLayout* column, const QString& title, QWidget* page);

// A field for a number. The field remembers the value it was given, so that
// a field the user did not change gives back exactly that value (a float
// shown with fewer digits than it holds is not rounded by a confirmation).
class CNumberField : public QLineEdit {
  public:
    CNumberField(const QString& name, bool integer, QWidget* parent);
    void SetFloat(float value);
    void SetInt(int value);
    // The value typed, or the value given when the text was not changed;
    // `ok` false when the text is no number.
    float Float(bool* ok = nullptr) const;
    int Int(bool* ok = nullptr) const;
    bool Changed() const { return text() != m_shown; }

  private:
    bool m_integer;
    QString m_shown;
    float m_float = 0;
    int m_int = 0;
};

// A text field with a "Browse…" button beside it; the button opens a file
// dialog on `folder` (or the folder of the field's path) with `filter`, and
// puts the chosen full path in the field; cancelling leaves it unchanged.
class CFileField : public QWidget {
  public:
    CFileField(const QString& name, const QString& title, const QString& folder,
               const QString& filter, QWidget* parent);
    QLineEdit* Edit() const { return m_edit; }
    QString Text() const { return m_edit->text(); }
    void SetText(const QString& text) { m_edit->setText(text); }

  private:
    QLineEdit* m_edit;
};

}  // namespace options
