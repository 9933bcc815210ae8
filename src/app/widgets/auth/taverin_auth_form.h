#pragma once

#include <QBoxLayout>
#include <QList>
#include <QPointer>

#include "widgets/auth/taverin_auth_text_field.h"

// The fields of one form: submitting validates all of them at once, each showing its
// own message; the form is valid only when every field passes.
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
        bool valid = true;
        for (const auto &field : std::as_const(m_fields)) {
            if (field && !field->validate())
                valid = false;
        }
        return valid;
    }

private:
    QList<QPointer<TaverinAuthTextField>> m_fields;
};
