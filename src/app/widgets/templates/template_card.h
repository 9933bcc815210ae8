#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

#include <functional>

class ClampedText;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The wide card of a template gallery: a header (artwork or preview) that loads the
// template when tapped, the model badge with ratio and settings, the description, the
// attachment badge, the prompt preview with "Copy", the first three tags and the two
// actions. It holds no state.
class TemplateCard : public QFrame
{
    Q_OBJECT
public:
    struct Content
    {
        QString title;
        QString modelName;
        QString aspectRatio;
        int steps = 0;
        double cfg = 0;
        QString description;
        QString badgeIcon;
        QString badgeText;
        QString badgeTone; // "amber" or "emerald"
        QString prompt;
        QStringList tags;
    };

    // The card takes `header` (16:9 of the card's width) as its first child.
    TemplateCard(QWidget *header, const Content &content, std::function<void()> onUse,
                 std::function<void()> onStartProject, QWidget *parent = nullptr);

    QWidget *header() const { return m_header; }
    QPushButton *useButton() const { return m_use; }
    QToolButton *startProjectButton() const { return m_start; }
    QPushButton *copyButton() const { return m_copy; }
    QLabel *badge() const { return m_badge; }
    QStringList tagTexts() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_header = nullptr;
    QVBoxLayout *m_body = nullptr;
    QLabel *m_badge = nullptr;
    QPushButton *m_use = nullptr;
    QToolButton *m_start = nullptr;
    QPushButton *m_copy = nullptr;
    ClampedText *m_prompt = nullptr;
    QWidget *m_promptBox = nullptr;
    QWidget *m_tags = nullptr;
    std::function<void()> m_onUse;
};

// A card's content from the fields every template record has; the attachment badge is
// left to the page.
template<typename Template>
TemplateCard::Content templateCardContent(const Template &t)
{
    TemplateCard::Content content;
    content.title = t.title;
    content.modelName = t.modelName;
    content.aspectRatio = t.aspectRatio;
    content.steps = t.steps;
    content.cfg = t.cfg;
    content.description = t.description;
    content.prompt = t.prompt;
    content.tags = t.tags;
    return content;
}
