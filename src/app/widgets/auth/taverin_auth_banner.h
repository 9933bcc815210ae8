#pragma once

#include <QFrame>
#include <QString>

#include <optional>

class QLabel;

// A full-width notice with an icon and a wrapping message: the red error banner and
// the green success banner of the signed-out screens.
class TaverinAuthBanner : public QFrame
{
    Q_OBJECT
public:
    QString message() const;
    void setMessage(const QString &message);
    // Shown with the message when there is one, hidden (and emptied) when none.
    void showMessage(const std::optional<QString> &message);

protected:
    TaverinAuthBanner(const QString &message, const QString &iconName, const QString &tone, QWidget *parent);

private:
    QLabel *m_message = nullptr;
};

class TaverinAuthErrorBanner : public TaverinAuthBanner
{
    Q_OBJECT
public:
    explicit TaverinAuthErrorBanner(const QString &message, QWidget *parent = nullptr);
};

class TaverinAuthSuccessBanner : public TaverinAuthBanner
{
    Q_OBJECT
public:
    explicit TaverinAuthSuccessBanner(const QString &message, QWidget *parent = nullptr);
};
