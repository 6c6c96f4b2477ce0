/*
 * Keeps what the user types as raw text and interprets it only when asked. Every setter goes
 * through one helper that signals a real change, and isValid and pickedLocation parse the same
 * texts with the same limits, so they agree on what is valid.
 */
#include "geo/location_picker/location_picker_form.h"

#include "geo/location_picker/picked_location.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace {
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;

// Accepts the limit itself: "90" passes as a latitude, "90.5" does not. The isfinite test is
// needed because a NaN compares false with the limit and would slip through.
std::optional<double> degreesOf(const QString &text, double limit)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > limit) return std::nullopt;
    return value;
}

std::optional<QString> unlessBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}
} // namespace

LocationPickerForm::LocationPickerForm(QObject *parent)
    : QObject(parent)
{
}

void LocationPickerForm::set(QString &field, const QString &value)
{
    // Unchanged text emits nothing, which keeps two-way QML bindings from echoing.
    if (field == value) return;
    field = value;
    emit changed();
}

void LocationPickerForm::setLatitudeText(const QString &text)
{
    set(m_latitudeText, text);
}

void LocationPickerForm::setLongitudeText(const QString &text)
{
    set(m_longitudeText, text);
}

void LocationPickerForm::setName(const QString &name)
{
    set(m_name, name);
}

void LocationPickerForm::setAddress(const QString &address)
{
    set(m_address, address);
}

bool LocationPickerForm::isValid() const
{
    return degreesOf(m_latitudeText, kMaxLatitude) && degreesOf(m_longitudeText, kMaxLongitude);
}

QVariant LocationPickerForm::pickedLocation() const
{
    const std::optional<double> latitude = degreesOf(m_latitudeText, kMaxLatitude);
    const std::optional<double> longitude = degreesOf(m_longitudeText, kMaxLongitude);
    // An invalid QVariant reaches QML as undefined.
    if (!latitude || !longitude) return {};
    return QVariant::fromValue(PickedLocation{.point = {.latitude = *latitude, .longitude = *longitude},
                                              .name = unlessBlank(m_name),
                                              .address = unlessBlank(m_address)});
}
