#include "core/models/cloud_file_model.h"

#include <QJSValue>

using namespace Qt::StringLiterals;

CloudFileModel CloudFileModel::fromMap(const QVariantMap &map)
{
    return {.objectId = map.value(u"objectId"_s).toString(),
            .name = map.value(u"name"_s).toString(),
            .url = map.value(u"url"_s).toString(),
            .fileSize = map.value(u"fileSize"_s).toLongLong()};
}

std::optional<CloudFileModel> CloudFileModel::fromVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<CloudFileModel>()) return value.value<CloudFileModel>();
    const QVariant plain =
        value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    if (plain.metaType() == QMetaType::fromType<QVariantMap>()) return fromMap(plain.toMap());
    return std::nullopt;
}
