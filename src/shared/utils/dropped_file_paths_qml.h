#pragma once

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// readDroppedFilePaths for a QML DropArea:
//     DropArea {
//         onDropped: drop => DroppedFilePaths.read(drop.urls, paths => page.sendFiles(paths))
//     }
// `onDone` gets the local file paths as an array of strings, once, on the
// next turn of the event loop; an empty array when no file was dropped.
class DroppedFilePathsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DroppedFilePaths)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE void read(const QList<QUrl> &urls, const QJSValue &onDone);
};
