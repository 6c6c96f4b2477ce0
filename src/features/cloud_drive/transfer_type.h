#pragma once

#include <QString>
#include <QStringView>

// The direction of a transfer record. Values compare and switch like an
// enum: `TransferType::upload`.
class TransferType
{
public:
    enum Value { upload, download };

    constexpr TransferType(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    // "upload" or "download".
    QString name() const;
    // `upload` for "upload" in any letter case, `download` for any other text.
    static TransferType fromName(QStringView name);

private:
    Value m_value;
};
