#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

// The kinds a platform names when it describes the machine's connectivity.
enum class ConnectivityKind { bluetooth, wifi, ethernet, mobile, vpn, satellite, other, none };

QString connectivityKindName(ConnectivityKind kind);

// The machine's connectivity as the network monitor reads it: the current
// list of kinds, and a new list whenever it changes.
class ConnectivitySource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<QList<ConnectivityKind>> checkConnectivity() = 0;

signals:
    void connectivityChanged(const QList<ConnectivityKind> &kinds);
    void errorOccurred(const QString &error);
};
