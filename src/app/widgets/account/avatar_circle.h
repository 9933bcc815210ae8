#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;

// A round avatar: the picture at an http or https address (at most 10 MB, loaded
// without blocking; only the latest address's picture is shown), else letters on the
// accent red.
class AvatarCircle : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 maxBytes = 10 * 1024 * 1024;

    explicit AvatarCircle(int diameter, QWidget *parent = nullptr);
    ~AvatarCircle() override;

    // An address that does not begin with "http" shows the letters.
    void setAddress(const QString &address);
    void setLetters(const QString &letters);

    QString address() const { return m_address; }
    QString letters() const { return m_letters; }
    // A picture of the current address is shown.
    bool showsPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

signals:
    // A load of the current address ended (with or without a picture).
    void loadFinished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void abortLoad();

    int m_diameter;
    QString m_address;
    QString m_letters;
    QPixmap m_picture;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
};
