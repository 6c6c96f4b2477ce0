#pragma once

#include <QString>
#include <QStringView>

#include <array>

// Where a transfer stands. The order matters: the transfer manager picks
// badges, colours and buttons by it.
class TransferStatus
{
public:
    enum Value { pending, inProgress, completed, failed, cancelled };

    constexpr TransferStatus(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<Value, 5> values() { return {pending, inProgress, completed, failed, cancelled}; }

    // "pending", "inProgress", "completed", "failed", "cancelled".
    QString name() const;
    // A name in any letter case, "in_progress" too; `pending` for any other text.
    static TransferStatus fromName(QStringView name);

private:
    Value m_value;
};
