#pragma once

#include <QString>
#include <QStringList>

// Runs GStreamer's command-line tool on `pipeline` (its elements and "!" as
// separate arguments) and answers whether it ended well and left `output`.
bool runGstLaunch(const QStringList &pipeline, const QString &output);
