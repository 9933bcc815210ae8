#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

// The frame of every signed-out screen: centred and scrollable, one column at most
// 400 px wide with the logo tile, the brand and a card holding title, subtitle and content.
class TaverinAuthScaffold : public QWidget
{
    Q_OBJECT
public:
    TaverinAuthScaffold(const QString &title, const QString &subtitle, QWidget *content, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    // The card's text is updated in place (the content keeps its state).
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_content = nullptr;
};
