#pragma once

#include "core/models/json_record.h"
#include "core/models/model_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringView>

namespace ApiReply {
// The records of `list`, each read with Model::fromJson; an entry that is
// not an object throws ModelParseError naming it `key`[i].
template <typename Model>
QList<Model> modelList(const QJsonArray &list, QStringView key)
{
    using namespace Qt::StringLiterals;
    QList<Model> models;
    models.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonValue element = list.at(i);
        if (!element.isObject()) ModelJson::failElement(key, i, "an object"_L1, element);
        models.append(Model::fromJson(element.toObject()));
    }
    return models;
}

// The list of records under `key` of a reply's data, each read with
// Model::fromJson; an absent or null list gives an empty one. A value that is
// not a list, or an entry that is not an object, throws ModelParseError.
template <typename Model>
QList<Model> modelList(const QJsonObject &data, QStringView key)
{
    using namespace Qt::StringLiterals;
    const QJsonValue value = JsonRecord(data).value(key);
    if (value.isNull() || value.isUndefined()) return {};
    if (!value.isArray()) ModelJson::failType(key, "a list"_L1, value);
    return modelList<Model>(value.toArray(), key);
}
} // namespace ApiReply
