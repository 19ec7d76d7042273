#pragma once

#include "core/text/Text.h"

#include <QEvent>
#include <QLineEdit>
#include <QObject>

// A search edit that holds its hint as text: a click empties the hint, leaving the edit empty
// (or, with blanksAreEmpty, holding only blanks) puts it back.
class PlaceholderEdit : public QObject
{
public:
    PlaceholderEdit(QLineEdit *edit, const QString &placeholder, bool blanksAreEmpty = false)
        : QObject(edit), m_text(placeholder), m_blanks(blanksAreEmpty)
    {
        edit->setText(placeholder);
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *edit = static_cast<QLineEdit *>(watched);
        if (event->type() == QEvent::MouseButtonPress && edit->text() == m_text)
            edit->clear();
        else if (event->type() == QEvent::FocusOut
                 && (m_blanks ? uweb::delphiTrim(edit->text()) : edit->text()).isEmpty())
            edit->setText(m_text);
        return false;
    }

private:
    QString m_text;
    bool m_blanks;
};
