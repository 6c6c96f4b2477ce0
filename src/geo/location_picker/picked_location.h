#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cmath>
#include <optional>

// A point on the earth, in degrees.
struct GeoPoint
{
    double latitude = 0;
    double longitude = 0;

    // Both finite, the latitude within -90 to 90 and the longitude within
    // -180 to 180, the bounds included.
    bool isValid() const
    {
        return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90.0 && latitude <= 90.0 &&
               longitude >= -180.0 && longitude <= 180.0;
    }

    bool operator==(const GeoPoint &) const = default;
};

// What the location picker completes with: the point and, when the user gave
// them, a name and an address.
struct PickedLocation
{
    Q_GADGET
    Q_PROPERTY(double latitude READ latitude CONSTANT)
    Q_PROPERTY(double longitude READ longitude CONSTANT)
    Q_PROPERTY(QString name READ qmlName CONSTANT)
    Q_PROPERTY(QString address READ qmlAddress CONSTANT)

public:
    GeoPoint point;
    std::optional<QString> name;
    std::optional<QString> address;

    double latitude() const { return point.latitude; }
    double longitude() const { return point.longitude; }

    // The location a picker page completed with; none for anything else
    // (the page left by back).
    static std::optional<PickedLocation> fromVariant(const QVariant &result);

    bool operator==(const PickedLocation &) const = default;

private:
    QString qmlName() const { return name.value_or(QString()); }
    QString qmlAddress() const { return address.value_or(QString()); }
};

Q_DECLARE_METATYPE(PickedLocation)
