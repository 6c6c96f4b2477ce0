#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure to derive, seal or open: bad key material, a forged or stale
// envelope, a ciphertext that does not authenticate.
class CryptoError : public std::exception
{
public:
    explicit CryptoError(QString message)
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
