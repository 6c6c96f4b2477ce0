#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The object a JSON literal of a test row spells; fails the test on a typo.
inline QJsonObject jsonObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad JSON literal in test: %s (%s)", text.constData(), qPrintable(error.errorString()));
    return document.object();
}

// The compact JSON text of an object, to compare or pass on as text.
inline QByteArray jsonText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
