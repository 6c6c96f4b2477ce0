#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QHttpMultiPart;
class QObject;

// A multipart form described by value, so a retried upload can build its body
// again (a QHttpMultiPart is consumed by the request that sends it).
struct MultipartForm
{
    struct Field
    {
        QString name;
        QString value;
    };
    struct File
    {
        QString name;     // the form field
        QString fileName; // as the server should see it
        QString mimeType; // "application/octet-stream" when empty
        QString path;     // read from disk when set...
        QByteArray bytes; // ...else sent from memory
    };

    QList<Field> fields;
    QList<File> files;

    // A fresh body for one request, or nothing when a file cannot be opened.
    QHttpMultiPart *build(QString *error) const;
};
