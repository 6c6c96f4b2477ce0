/*
 * Builds the one-line text form of a NetworkInfo from its two fields.
 */
#include "core/utils/websocket/network_info.h"

using namespace Qt::StringLiterals;

QString NetworkInfo::toString() const
{
    return u"NetworkInfo(type: "_s + connectivityKindName(type) + u", isConnected: "_s +
           (isConnected ? u"true"_s : u"false"_s) + u')';
}
