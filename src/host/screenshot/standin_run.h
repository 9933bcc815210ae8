#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <utility>

#include "services/engine/engine_address.h"

// The local stand-ins program (vendor service and engine on 127.0.0.1) started for a run
// of the studio that needs someone to sign in against and an engine to generate on, as
// scripts/run starts it, but with the engine on a port the system picks. While it lives,
// VELMORA_VENDOR_ORIGIN and VELMORA_PLACEHOLDER_URL point at it and so does the studio's
// engine address (its local engine only); all come back, and the program is stopped, when it goes.
class StandinRun
{
public:
    // The demo account of the vendor stand-in.
    static inline const QString demoEmail = QStringLiteral("demo@halvex.test");
    static inline const QString demoPassword = QStringLiteral("halvex-demo");

    // `program`: the stand-ins program; by default the one of this build.
    explicit StandinRun(QString program = {});
    ~StandinRun();
    StandinRun(const StandinRun &) = delete;
    StandinRun &operator=(const StandinRun &) = delete;

    // Starts the program and waits (at most 10 s) until it listens. An empty text when
    // it does, otherwise what went wrong.
    QString start();
    // More options for the program, set before start() (e.g. "--log-bodies PATH").
    QStringList extraArguments;
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    QString vendorOrigin() const { return m_settings.value(QStringLiteral("VELMORA_VENDOR_ORIGIN")); }
    QString engineUrl() const { return m_settings.value(QStringLiteral("ENGINE_URL")); }
    // The settings as the program printed them, for a child process of the studio.
    QStringList environment() const;

private:
    void set(const char *name, const QString &value);

    QString m_program;
    QTemporaryDir m_dir;
    QProcess m_process;
    QHash<QString, QString> m_settings;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_savedEnv;
    QPointer<EngineAddress> m_address;   // the studio's address, once start() set it
    EngineAddress::State m_savedAddress; // and what it was before
};
