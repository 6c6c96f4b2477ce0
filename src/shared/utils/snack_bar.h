#pragma once

#include <QColor>
#include <QString>

#include <chrono>
#include <optional>

// One short message for the snack-bar queue: plain text on a coloured bar.
struct SnackBar
{
    QString message;
    // Invalid: the neutral snack-bar colour.
    QColor backgroundColor;
    // None: the queue's display time (2 s).
    std::optional<std::chrono::milliseconds> duration;
};
