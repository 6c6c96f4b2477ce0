#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// How many members have read each of the user's own messages in one
// conversation, for the read labels under them. Listeners hear of a change
// only when the counts differ.
class ReadCountsNotifier : public QObject
{
    Q_OBJECT

public:
    const QHash<QString, int> &value() const { return m_value; }
    void setValue(QHash<QString, int> value)
    {
        if (value == m_value) return;
        m_value = std::move(value);
        emit valueChanged();
    }
    // 0 for a message nobody is known to have read.
    Q_INVOKABLE int readCountOf(const QString &messageId) const { return m_value.value(messageId, 0); }

signals:
    void valueChanged();

private:
    QHash<QString, int> m_value;
};
