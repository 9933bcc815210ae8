#pragma once

#include <QPointer>
#include <QWidget>

#include "widgets/composer/composer_command.h"

class ComposerPill;
class ComposerState;
class SelectorMenu;

// The composer's wrapping row of pills: aspect ratio, mode and model menus, the try-on
// and language menus where they apply, and the negative prompt, tune and "LoRA" pills.
class ComposerPillRow : public QWidget
{
    Q_OBJECT
public:
    ComposerPillRow(ComposerState *state, ComposerCommandRunner run, QWidget *parent = nullptr);

    // Follows the state in place.
    void sync();

    SelectorMenu *aspectMenu() const { return m_aspect; }
    SelectorMenu *modeMenu() const { return m_mode; }
    SelectorMenu *modelMenu() const { return m_model; }
    SelectorMenu *categoryMenu() const { return m_category; }
    SelectorMenu *photoTypeMenu() const { return m_photoType; }
    SelectorMenu *languageMenu() const { return m_language; }
    ComposerPill *negativeToggle() const { return m_negative; }
    ComposerPill *tuneToggle() const { return m_tune; }
    ComposerPill *loraPill() const { return m_lora; }

private:
    QPointer<ComposerState> m_state;
    ComposerCommandRunner m_run;
    SelectorMenu *m_aspect = nullptr;
    SelectorMenu *m_mode = nullptr;
    SelectorMenu *m_model = nullptr;
    SelectorMenu *m_category = nullptr;
    SelectorMenu *m_photoType = nullptr;
    SelectorMenu *m_language = nullptr;
    ComposerPill *m_negative = nullptr;
    ComposerPill *m_tune = nullptr;
    ComposerPill *m_lora = nullptr;
};
