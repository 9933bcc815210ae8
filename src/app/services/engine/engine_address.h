#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Where the engine client sends its calls: the local engine on this computer or the
// gateway of a rented cloud instance. The studio keeps one, in its services record; a
// generation works on a copy taken when it starts, so that a change of mode meanwhile
// (Local / Rent GPU) never splits its calls between two engines.
class EngineAddress : public QObject
{
    Q_OBJECT
public:
    // The address at one moment.
    struct State
    {
        // The address every call goes to.
        QString baseUrl = QStringLiteral("http://127.0.0.1:8000");
        // The local engine's address, and a ready instance's gateway, as last known.
        QString localUrl = QStringLiteral("http://127.0.0.1:8000");
        std::optional<QString> cloudUrl;
        // While true, image and voice requests that do not bring their own flag are
        // answered by the offline mock.
        bool mockMode = false;
        // The local addresses a probe tries after a local baseUrl, in order.
        QStringList localFallbackUrls = {QStringLiteral("http://127.0.0.1:8001"),
                                         QStringLiteral("http://127.0.0.1:8000")};

        bool operator==(const State &) const = default;
    };

    // The local engine at `url` alone: no gateway, no other local ports.
    static State onlyLocal(const QString &url);

    explicit EngineAddress(QObject *parent = nullptr);
    explicit EngineAddress(State state, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    QString baseUrl() const { return m_state.baseUrl; }
    QString localUrl() const { return m_state.localUrl; }
    std::optional<QString> cloudUrl() const { return m_state.cloudUrl; }
    // A gateway is known (a cloud address that is not empty).
    bool hasCloudUrl() const { return m_state.cloudUrl && !m_state.cloudUrl->isEmpty(); }
    bool mockMode() const { return m_state.mockMode; }
    QStringList localFallbackUrls() const { return m_state.localFallbackUrls; }

    // Each setter emits changed() when the value differs.
    void setState(State state);
    void setBaseUrl(QString url);
    void setLocalUrl(QString url);
    void setCloudUrl(std::optional<QString> url);
    void setMockMode(bool on);
    void setLocalFallbackUrls(QStringList urls);

signals:
    void changed();

private:
    State m_state;
};
