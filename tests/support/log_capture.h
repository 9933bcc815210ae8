#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the console lines written while it lives (and still lets QTest see them).
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handler)) { current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &text) const
    {
        for (const QString &line : m_lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    QString joined() const { return m_lines.join(QLatin1Char('\n')); }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (LogCapture *capture = current()) {
            capture->m_lines.append(message);
            if (capture->m_previous)
                capture->m_previous(type, context, message);
        }
    }

    QtMessageHandler m_previous;
    QStringList m_lines;
};
