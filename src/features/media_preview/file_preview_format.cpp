/*
 * Turns a byte count into a short size text for QML. The QVariant overload screens what a view
 * passes and hands a usable number to the other one, which picks the unit.
 */
#include "features/media_preview/file_preview_format.h"

#include <QQmlEngine>
#include <QVariant>

using namespace Qt::StringLiterals;

FilePreviewFormat *FilePreviewFormat::create(QQmlEngine *, QJSEngine *)
{
    static FilePreviewFormat format;
    // The object is a function static, so the QML engine must never delete it.
    QQmlEngine::setObjectOwnership(&format, QQmlEngine::CppOwnership);
    return &format;
}

QString FilePreviewFormat::sizeText(std::optional<qint64> bytes)
{
    if (!bytes) return {};
    constexpr double kKiB = 1024.0;
    const qint64 size = *bytes;
    // The limits are tested on the raw count: 1536 gives "1.5 KB" and 1048576 gives "1.0 MB".
    if (size < 1024) return QString::number(size) + u" B"_s;
    if (size < 1024 * 1024) return QString::number(double(size) / kKiB, 'f', 1) + u" KB"_s;
    if (size < 1024 * 1024 * 1024) return QString::number(double(size) / (kKiB * kKiB), 'f', 1) + u" MB"_s;
    return QString::number(double(size) / (kKiB * kKiB * kKiB), 'f', 1) + u" GB"_s;
}

QString FilePreviewFormat::sizeText(const QVariant &bytes)
{
    if (!bytes.isValid() || bytes.isNull()) return {};
    bool ok = false;
    const qint64 size = bytes.toLongLong(&ok);
    return ok ? sizeText(std::optional<qint64>(size)) : QString();
}
