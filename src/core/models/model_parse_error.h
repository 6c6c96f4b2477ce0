#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <exception>

// A JSON record that a model reader refuses: a required key missing or a value
// of the wrong type. Readers log it and throw it on unchanged; each reader it
// passes through adds itself, so the trail shows where the value sat.
class ModelParseError : public std::exception
{
public:
    explicit ModelParseError(QString message);

    const char *what() const noexcept override { return m_utf8.constData(); }
    const QString &message() const { return m_message; }

    // The readers the failure passed through, innermost first:
    // "#0 UserModel.fromJson #1 ContactModel.fromJson".
    QString stackTrace() const;
    void addReader(QLatin1StringView reader) { m_readers.append(reader); }

private:
    QString m_message;
    QByteArray m_utf8;
    QList<QLatin1StringView> m_readers;
};
