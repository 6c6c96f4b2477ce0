/*
 * Converts input modes to and from their enumerator names through Qt's meta-enum, so renaming an
 * enumerator changes the accepted text.
 */
#include "features/chat/input_mode.h"

#include <QMetaEnum>

QString inputModeName(InputMode mode)
{
    return QString::fromLatin1(QMetaEnum::fromType<InputMode>().valueToKey(int(mode)));
}

std::optional<InputMode> inputModeFromName(const QString &name)
{
    bool found = false;
    const int value = QMetaEnum::fromType<InputMode>().keyToValue(name.toLatin1().constData(), &found);
    if (!found) return std::nullopt;
    return InputMode(value);
}
