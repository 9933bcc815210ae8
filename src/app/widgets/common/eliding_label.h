// A one-line label that cuts its text with an ellipsis to the width it is given.
#pragma once

#include <QLabel>
#include <QString>

// A one-line plain-text label that cuts its text with an ellipsis to the width it is
// given (the tooltip then holds the whole text). It asks for the whole text's width but
// can be narrowed to a few letters, so a row short of room narrows it before the parts
// that cannot shrink are cut.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget *parent = nullptr);
    QString fullText() const { return m_full; }
    void setFullText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    // What QLabel would ask for with `shown` in place of the current text.
    QSize hintFor(const QString &shown) const;
    QString m_full;
};
