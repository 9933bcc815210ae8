#pragma once

#include <QColor>
#include <QPushButton>

#include <functional>

// A text link of the signed-out screens ("Sign in", "Forgot password?"). The screen
// decides whether a click counts (links are inert while a request runs).
class TaverinAuthLink : public QPushButton
{
    Q_OBJECT
public:
    TaverinAuthLink(const QString &text, std::function<void()> onClicked, QWidget *parent = nullptr);
    void setColor(const QColor &color);
};

// "Already have an account? " and its link, on one line.
QWidget *taverinAuthPromptLine(const QString &prompt, TaverinAuthLink *link, QWidget *parent);
