#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure that carries one text: for a log line, or for the user to read.
// The concrete errors derive from it so that callers can catch them apart.
class TextError : public std::exception
{
public:
    explicit TextError(QString message)
        : m_message(std::move(message))
        , m_what(m_message.toUtf8())
    {
    }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};
