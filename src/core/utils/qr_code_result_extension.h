#pragma once

#include "core/utils/qr_code_type.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a scanned text says when it is one of the application's own codes:
//     "brevant:user:" + the user's id
//     "brevant:group:" + the group's conversation-info id + ":" + the id of the user who shared it
// The text is split at every ":", so an id cannot carry one; parts after the
// fourth are ignored. The prefix is case-sensitive.
class QRCodeResultExtension
{
public:
    explicit QRCodeResultExtension(const QString &text);

    // True when the text starts with "brevant:".
    bool isBrevantQRCode() const { return m_isBrevant; }
    // The kind named by the second part; none when it is neither "user" nor
    // "group", when there is no third part or when the text is not ours.
    std::optional<QRCodeType> codeType() const;
    // The third part, also an empty one; none for fewer parts or a foreign text.
    std::optional<QString> objectId() const { return part(2); }
    // The fourth part; none for fewer parts or a foreign text.
    std::optional<QString> sharedUserId() const { return part(3); }
    // The second part (the kind as written); none for a foreign text.
    std::optional<QString> typeName() const { return part(1); }

private:
    std::optional<QString> part(qsizetype index) const;

    bool m_isBrevant = false;
    QStringList m_parts; // empty for a foreign text
};
