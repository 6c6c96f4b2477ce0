#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QObject>
#include <QVariant>

#include <optional>

// A message's upload and download percentages (0 to 100), each absent while
// no transfer of that direction runs.
struct MessageTransferProgress
{
    std::optional<int> uploadPercent;
    std::optional<int> downloadPercent;

    friend bool operator==(const MessageTransferProgress &, const MessageTransferProgress &) = default;
};

inline size_t qHash(const MessageTransferProgress &progress, size_t seed = 0) noexcept
{
    return qHashMulti(seed, progress.uploadPercent.value_or(-1), progress.downloadPercent.value_or(-1));
}

Q_DECLARE_METATYPE(MessageTransferProgress)

// The observable progress of one message, for the views that draw it. It
// tells them only when the value changes. MessageStateManager hands it out
// shared; it lives while someone holds it.
class MessageTransferProgressNotifier : public QObject
{
    Q_OBJECT
    // Percentages, undefined while absent.
    Q_PROPERTY(QVariant uploadPercent READ uploadPercent NOTIFY valueChanged)
    Q_PROPERTY(QVariant downloadPercent READ downloadPercent NOTIFY valueChanged)

public:
    const MessageTransferProgress &value() const { return m_value; }
    void setValue(const MessageTransferProgress &value)
    {
        if (value == m_value) return;
        m_value = value;
        emit valueChanged();
    }

    QVariant uploadPercent() const { return m_value.uploadPercent ? QVariant(*m_value.uploadPercent) : QVariant(); }
    QVariant downloadPercent() const
    {
        return m_value.downloadPercent ? QVariant(*m_value.downloadPercent) : QVariant();
    }

signals:
    void valueChanged();

private:
    MessageTransferProgress m_value;
};
