#pragma once

#include <QPushButton>

#include <functional>

// A text link of the signed-out screens ("Sign in", "Forgot password?"). The screen
// decides whether a click counts (links are inert while a request runs).
class TaverinAuthLink : public QPushButton
{
    Q_OBJECT
public:
    TaverinAuthLink(const QString &text, std::function<void()> onClicked, QWidget *parent = nullptr);
    // Muted grey instead of the accent red (a link that waits, such as a resend cooldown).
    void setMuted(bool muted);
};

// "Already have an account? " and its link, on one line.
QWidget *taverinAuthPromptLine(const QString &prompt, TaverinAuthLink *link, QWidget *parent);
