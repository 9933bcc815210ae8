#pragma once

#include <QString>

#include "widgets/account/modal_barrier_dialog.h"

class QPushButton;

// Asks before a model download: the size it needs, the free space, and a warning when
// the space is too small (then it cannot be started). A card over the dimmed window
// like the studio's other dialogs; Escape or a click beside it cancels.
class ModelDownloadDialog : public ModalBarrierDialog
{
    Q_OBJECT
public:
    ModelDownloadDialog(const QString &displayName, const QString &requiredText, const QString &availableText,
                        bool enoughSpace, QWidget *parent = nullptr);

    QPushButton *startButton() const { return m_start; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPushButton *m_start = nullptr;
    QPushButton *m_cancel = nullptr;
};
