#pragma once

#include <QString>
#include <QWidget>

// Wrapped plain text with a line height factor that shows at most maxLines lines,
// the last one cut with an ellipsis when more text follows. maxLines 0 shows all.
class ClampedText : public QWidget
{
    Q_OBJECT
public:
    explicit ClampedText(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);

    // Line advance as a multiple of the font's pixel size (1.35 = 135 %).
    void setLineHeight(qreal factor);

    // Lines the text needs at `width`; with a limit, counted up to one more than it.
    int lineCount(int width) const;
    // Whether the limit hides text at the current width.
    bool isClamped() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Line
    {
        int start;
        int length;
    };
    QList<Line> layoutLines(int width) const;
    qreal lineAdvance() const;
    int shownLines(int width) const;

    QString m_text;
    int m_maxLines = 0;
    qreal m_lineHeight = 1.2;
    // The lines at one width, kept until the text or the font changes.
    mutable int m_linesWidth = -1;
    mutable QList<Line> m_lines;
};
