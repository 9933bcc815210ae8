#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

class CircularProgressIndicator;

// The full-width action button of the signed-out screens: 46 px high, red gradient.
// While loading it shows a white spinner instead of its label and ignores clicks.
// Without onPressed it looks the same and clicks do nothing.
class TaverinAuthButton : public QAbstractButton
{
    Q_OBJECT
public:
    TaverinAuthButton(const QString &label, bool isLoading, std::function<void()> onPressed, QWidget *parent = nullptr);

    QString label() const { return text(); }
    bool isLoading() const { return m_isLoading; }
    void setLoading(bool isLoading);
    std::function<void()> onPressed;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 46}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isLoading = false;
    CircularProgressIndicator *m_spinner = nullptr;
};
