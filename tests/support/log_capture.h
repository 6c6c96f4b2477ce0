#pragma once

#include <QString>
#include <QStringList>

// Collects every line the Logger writes while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    // The lines as afterStamp() gives them, for exact comparisons.
    QStringList linesWithoutStamps() const;
    // True when some line contains `text`.
    bool contains(const QString &text) const;
    QString joined() const { return m_lines.join(u'\n'); }
    void clear() { m_lines.clear(); }

    // A log line without its timestamp: from the " [" that opens its level on.
    static QString afterStamp(const QString &line);

private:
    QStringList m_lines;
};
