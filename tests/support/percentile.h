#pragma once

#include <QList>

#include <algorithm>

// The value below which `fraction` (0 to 1) of `values` lie, by the nearest
// rank: 0.5 the median, 1 the largest. 0 for no values.
inline double percentile(QList<double> values, double fraction)
{
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = qsizetype(fraction * double(values.size() - 1) + 0.5);
    return values.at(std::clamp<qsizetype>(index, 0, values.size() - 1));
}
