// A one-line label that cuts its text with an ellipsis to the width it is given.
#pragma once

#include <QLabel>
#include <QString>

// Shows `whole` in `label` on one line, cut with an ellipsis to `room` pixels; the tooltip
// then holds the whole text, and the accessible name holds it always, so a screen reader
// hears what a cut hides. For a label laid out by hand; ElidingLabel follows its width.
void setElidedText(QLabel *label, const QString &whole, int room);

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
