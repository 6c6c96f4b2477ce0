#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace InputModes {
Q_NAMESPACE

// What the chat screen's input bar offers: the text field with the keyboard,
// the text field with the emoji sheet open, or the record button. The screen
// holds the value; QML sees it by name, since QML cannot reach lower-case
// enum values.
enum class InputMode { keyboard, emoji, voice };
Q_ENUM_NS(InputMode)
} // namespace InputModes

using InputModes::InputMode;

// "keyboard", "emoji" or "voice".
QString inputModeName(InputMode mode);
// The mode of a name; none for any other text.
std::optional<InputMode> inputModeFromName(const QString &name);
