#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

// The size line of the gallery's file card.
class FilePreviewFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static FilePreviewFormat *create(QQmlEngine *, QJSEngine *);

    // Bytes under 1 KiB as "N B", then KB, MB and GB with one decimal;
    // empty (no line) without a size.
    static QString sizeText(std::optional<qint64> bytes);
    // The same for a view's value: a number, or null or undefined for no size.
    Q_INVOKABLE static QString sizeText(const QVariant &bytes);

private:
    FilePreviewFormat() = default;
};
