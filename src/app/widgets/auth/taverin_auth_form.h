#pragma once

#include <QBoxLayout>
#include <QList>
#include <QPointer>

#include "widgets/auth/taverin_auth_text_field.h"

// The fields of one form: submitting validates all of them at once, each showing its
// own message; the form is valid only when every field passes, and otherwise the focus
// moves to the first field that needs input.
class TaverinAuthForm
{
public:
    void add(TaverinAuthTextField *field) { m_fields.append(field); }
    // Adds the field to the form and below the others in `column`.
    void add(TaverinAuthTextField *field, QBoxLayout *column)
    {
        column->addWidget(field);
        add(field);
    }
    bool validate()
    {
        TaverinAuthTextField *first = nullptr;
        for (const auto &field : std::as_const(m_fields)) {
            if (field && !field->validate() && !first)
                first = field;
        }
        if (first)
            first->focusInput();
        return !first;
    }

private:
    QList<QPointer<TaverinAuthTextField>> m_fields;
};
