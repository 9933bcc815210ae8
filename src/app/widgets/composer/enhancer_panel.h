#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include "widgets/composer/composer_command.h"

class ClampedText;
class ComposerActions;
class ComposerState;
class QLabel;
class QPushButton;
class SelectorMenu;

// What the composer shows while an upscaler is chosen: the badge, the upscaler menu, the
// scale chips, face restoration and the way out; the drop zone or the source image with
// its size and target line; and the enhance button.
class EnhancerPanel : public QWidget
{
    Q_OBJECT
public:
    EnhancerPanel(ComposerState *state, ComposerActions *actions, QWidget *parent = nullptr);
    ~EnhancerPanel() override;

    // Where the controls send their commands; by default the actions' operations.
    void setCommandRunner(ComposerCommandRunner run);

    // Follows the state in place.
    void sync();

    // "512.0 KB": the byte length in KiB with one decimal.
    static QString sizeText(qsizetype bytes);
    // "Target Output: 4× Super-Resolution (Official x4plus) + GFPGAN Face Restore".
    static QString targetLine(const QString &model, int scale, bool faceEnhance);

    SelectorMenu *modelMenu() const { return m_model; }
    QPushButton *scaleChip(int scale) const { return scale == 2 ? m_scale2 : m_scale4; }
    QPushButton *faceToggle() const { return m_face; }
    QPushButton *exitButton() const { return m_exit; }
    QPushButton *dropZone() const { return m_dropZone; }
    QWidget *sourceRow() const { return m_source; }
    QLabel *thumbnail() const { return m_thumbnail; }
    ClampedText *sourceTitle() const { return m_title; }
    QLabel *sizeBadge() const { return m_size; }
    QLabel *targetLabel() const { return m_target; }
    QPushButton *changeButton() const { return m_change; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *enhanceButton() const { return m_enhance; }

private:
    void run(ComposerCommand command);
    QPushButton *chip(const QString &text, const char *name);

    QPointer<ComposerState> m_state;
    ComposerCommandRunner m_run;
    SelectorMenu *m_model = nullptr;
    QPushButton *m_scale4 = nullptr;
    QPushButton *m_scale2 = nullptr;
    QPushButton *m_face = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_dropZone = nullptr;
    QWidget *m_source = nullptr;
    QLabel *m_thumbnail = nullptr;
    ClampedText *m_title = nullptr;
    QLabel *m_size = nullptr;
    QLabel *m_target = nullptr;
    QPushButton *m_change = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_enhance = nullptr;
    QByteArray m_thumbnailSource; // the bytes the thumbnail was drawn from
};
