#pragma once

#include <QByteArrayView>

#include <optional>

// A "Content-Range" header a server sent with a partial answer ("bytes
// 100-199/1000") or a refused range ("bytes */1000").
struct ContentRange
{
    // The range's first and last byte; absent for "*" or a value that is not
    // a well-formed "bytes first-last".
    std::optional<qint64> firstByte;
    std::optional<qint64> lastByte;
    // The full size of the file: the digits after the first "/" that is
    // followed by a digit, as servers are lenient about the rest. Absent when
    // there are none or they do not fit.
    std::optional<qint64> completeLength;

    static ContentRange parse(QByteArrayView value);
};
