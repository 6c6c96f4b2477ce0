/*
 * Unpacks a picker result only on an exact type match, without conversions.
 */
#include "geo/location_picker/picked_location.h"

std::optional<PickedLocation> PickedLocation::fromVariant(const QVariant &result)
{
    if (result.metaType() != QMetaType::fromType<PickedLocation>()) return std::nullopt;
    return result.value<PickedLocation>();
}
