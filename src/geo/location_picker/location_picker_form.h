#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The fields of the location picker page until the map comes: latitude and
// longitude in degrees as typed (a point, no grouping), and an optional
// name and address. Blank name and address count as none.
class LocationPickerForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString latitudeText READ latitudeText WRITE setLatitudeText NOTIFY changed)
    Q_PROPERTY(QString longitudeText READ longitudeText WRITE setLongitudeText NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    // Both coordinates read, latitude within ±90 and longitude within ±180.
    Q_PROPERTY(bool valid READ isValid NOTIFY changed)

public:
    explicit LocationPickerForm(QObject *parent = nullptr);

    const QString &latitudeText() const { return m_latitudeText; }
    void setLatitudeText(const QString &text);
    const QString &longitudeText() const { return m_longitudeText; }
    void setLongitudeText(const QString &text);
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QString &address() const { return m_address; }
    void setAddress(const QString &address);
    bool isValid() const;

    // The PickedLocation the fields give; undefined while they are not valid.
    Q_INVOKABLE QVariant pickedLocation() const;

signals:
    void changed();

private:
    void set(QString &field, const QString &value);

    QString m_latitudeText;
    QString m_longitudeText;
    QString m_name;
    QString m_address;
};
