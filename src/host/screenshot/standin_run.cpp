// Starts the local stand-ins for a run of the studio and points the studio at them.
#include "host/screenshot/standin_run.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "services/studio_services.h"
#include "services/engine/engine_address.h"

// Runs a helper process for the lifetime of one object and redirects the studio to it. The
// constructor only picks the executable; start() launches it, waits for its ready file, reads the
// settings from that file, and only then changes the environment and the engine address. The old
// values are saved before each change, and the destructor puts them back once the process has been
// stopped.
StandinRun::StandinRun(QString program) : m_program(std::move(program))
{
    // Beside this program (the screenshot tool in bin/), else in bin/ beside its folder
    // (a test program in tests/).
    if (m_program.isEmpty()) {
        const QString here = QCoreApplication::applicationDirPath();
        m_program = here + QStringLiteral("/standin");
        if (!QFileInfo(m_program).isExecutable())
            m_program = here + QStringLiteral("/../bin/standin");
    }
}

StandinRun::~StandinRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Null when start() returned before reaching the address, or when the address object has since
    // gone; there is then nothing to restore.
    if (m_address)
        m_address->setState(m_savedAddress);
    // Newest first, so if a variable was set twice its oldest saved value is written last and
    // wins.
    for (auto it = m_savedEnv.crbegin(); it != m_savedEnv.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void StandinRun::set(const char *name, const QString &value)
{
    // An empty optional records "was not set", which differs from "set to an empty text": the
    // destructor unsets the first and writes back the second.
    std::optional<QByteArray> old;
    if (qEnvironmentVariableIsSet(name))
        old = qgetenv(name);
    m_savedEnv.append({QByteArray(name), old});
    qputenv(name, value.toUtf8());
}

QString StandinRun::start()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder for the stand-ins");
    if (!QFileInfo(m_program).isExecutable())
        return QStringLiteral("the stand-ins program is missing: %1").arg(m_program);
    const QString ready = m_dir.filePath(QStringLiteral("ready"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // Port 0 for the engine: never the port a real engine listens on.
    m_process.start(m_program, QStringList{QStringLiteral("--engine-port"), QStringLiteral("0"),
                                           QStringLiteral("--ready-file"), ready}
                                   + extraArguments);
    if (!m_process.waitForStarted(5000))
        return QStringLiteral("the stand-ins did not start: %1").arg(m_process.errorString());
    const QDeadlineTimer deadline(10000);
    // A missing file also has size 0, so this covers both "not created yet" and "created but still
    // empty". The wait blocks the calling thread.
    while (QFileInfo(ready).size() == 0) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return QStringLiteral("the stand-ins did not answer in time");
        QThread::msleep(20);
    }
    QThread::msleep(20); // the file is written in one call; let it land whole
    QFile file(ready);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the stand-ins' settings cannot be read");
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Splits at the first '=' only, so "A=b=c" gives key "A" and value "b=c". Lines without
        // '=' or with nothing before it are skipped.
        const int eq = line.indexOf('=');
        if (eq > 0)
            m_settings.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    // Checked before the first set(), so a failure up to here leaves the studio's environment and
    // address untouched.
    if (vendorOrigin().isEmpty() || engineUrl().isEmpty())
        return QStringLiteral("the stand-ins did not name their addresses");

    set("VELMORA_VENDOR_ORIGIN", vendorOrigin());
    set("VELMORA_PLACEHOLDER_URL", m_settings.value(QStringLiteral("VELMORA_PLACEHOLDER_URL")));
    m_address = &StudioServices::current().engineAddress();
    m_savedAddress = m_address->state();
    m_address->setState(EngineAddress::onlyLocal(engineUrl()));
    return {};
}

QStringList StandinRun::environment() const
{
    QStringList list;
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it)
        list.append(it.key() + QLatin1Char('=') + it.value());
    return list;
}
