// The round avatar of the settings dialog, with a capped load of remote pictures.
#include "widgets/account/avatar_circle.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>

#include "theme/color_roles.h"
#include "theme/typography.h"

// Fills a circle with a picture fetched over the network, or with letters while there is none.
// setAddress() drops the old picture, cancels the running load and starts a new one; the reply's
// handlers hold it to maxBytes and, once it has finished, fill m_picture, from which paintEvent()
// draws. m_reply names the one load whose result counts, so the finish handler compares its own
// reply with it before touching the picture.
AvatarCircle::AvatarCircle(int diameter, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_network(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("AvatarCircle"));
    setFixedSize(diameter, diameter);
}

AvatarCircle::~AvatarCircle()
{
    abortLoad();
}

void AvatarCircle::abortLoad()
{
    // abort() emits finished at once, so the handlers are cut off and m_reply is cleared first.
    // The finish handler then never runs for this reply, which is why its deleteLater() is called
    // here.
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void AvatarCircle::setLetters(const QString &letters)
{
    if (letters == m_letters)
        return;
    m_letters = letters;
    update();
}

void AvatarCircle::setAddress(const QString &address)
{
    if (address == m_address)
        return;
    m_address = address;
    abortLoad();
    m_picture = QPixmap();
    update();
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The prefix test is case-sensitive, while the scheme test turns away look-alikes such as
    // "httpx". A refused address leaves the letters showing and emits no loadFinished().
    if (!address.startsWith(QLatin1String("http")) || !url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    // A missing length header reads as 0 and passes here, so the progress handler below also
    // counts the bytes that really arrive.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QUrl at = reply->url();
        const QString s = at.scheme().toLower();
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if ((s != QLatin1String("http") && s != QLatin1String("https")) || length > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != m_reply)
            return;
        m_reply = nullptr;
        if (reply->error() == QNetworkReply::NoError) {
            const QByteArray bytes = reply->readAll();
            QImage image;
            // Twice the diameter keeps detail on dense screens: for a diameter of 40, a 200x100
            // picture is stored as 160x80.
            if (bytes.size() <= maxBytes && image.loadFromData(bytes))
                m_picture = QPixmap::fromImage(image.scaled(m_diameter * 2, m_diameter * 2,
                                                            Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        }
        update();
        emit loadFinished();
    });
}

void AvatarCircle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    QPainterPath circle;
    circle.addEllipse(r);
    painter.setClipPath(circle);
    if (!m_picture.isNull()) {
        // The picture covers the circle and is centred: that 160x80 one is drawn at 80x40, and the
        // clip cuts 20 pixels from each side.
        const QSizeF size = m_picture.deviceIndependentSize().scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawPixmap(
            QRectF(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2, size.width(), size.height()),
            m_picture, m_picture.rect());
        return;
    }
    painter.fillRect(r, themeColor(ColorRole::accentDeep));
    painter.setPen(themeColor(ColorRole::onAccent));
    painter.setFont(Typography::fontOfSize(m_diameter * 0.36, QFont::Bold));
    painter.drawText(r, Qt::AlignCenter, m_letters);
}
