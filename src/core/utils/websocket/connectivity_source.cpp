/*
 * Gives each connectivity kind a fixed lower-case word, which NetworkInfo::toString() puts into
 * its text.
 */
#include "core/utils/websocket/connectivity_source.h"

using namespace Qt::StringLiterals;

QString connectivityKindName(ConnectivityKind kind)
{
    switch (kind) {
    case ConnectivityKind::bluetooth:
        return u"bluetooth"_s;
    case ConnectivityKind::wifi:
        return u"wifi"_s;
    case ConnectivityKind::ethernet:
        return u"ethernet"_s;
    case ConnectivityKind::mobile:
        return u"mobile"_s;
    case ConnectivityKind::vpn:
        return u"vpn"_s;
    case ConnectivityKind::satellite:
        return u"satellite"_s;
    case ConnectivityKind::other:
        return u"other"_s;
    case ConnectivityKind::none:
        return u"none"_s;
    }
    // Reached only by a value outside the enumerators, such as a cast integer; without a default
    // case, compilers can still warn about a kind left out.
    return u"none"_s;
}
