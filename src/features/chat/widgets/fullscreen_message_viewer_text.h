#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

class FileManager;
class QJSEngine;
class QQmlEngine;
class QQuickItem;

// The full-screen message viewer for QML: a message's rich text, and the page
// it opens on. Its pictures are addressed as every picture of the app and
// shown from the file cache, where the viewer fetches them first.
class FullscreenMessageViewerText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static FullscreenMessageViewerText *create(QQmlEngine *, QJSEngine *);

    // The viewer's rich text of a message (a MessageModel value).
    Q_INVOKABLE QString htmlFor(const QVariant &message, const QColor &textColor, const QColor &secondaryColor,
                                const QColor &codeBackground) const;
    // Fetches the message's pictures from the server into the picture cache,
    // one after another, while `page` stands; picturesArrived() after each.
    Q_INVOKABLE void fetchPictures(QQuickItem *page, const QVariant &message);
    // Opens the viewer on the message over the navigator of `context`'s
    // window; the page slides up into place by itself.
    Q_INVOKABLE void open(QQuickItem *context, const QVariant &message);

    // Tests: the file cache the pictures come from; null restores the process instance.
    static void setFileManagerForTesting(FileManager *fileManager);

signals:
    // A picture of a shown message has reached the cache: its rich text reads it from there now.
    void picturesArrived();

private:
    FullscreenMessageViewerText();
    static FileManager &fileManager();
    // The full address of a picture of the text.
    static QString pictureAddress(const QString &name);
    // What the text view shows: the local file of the picture's cached copy; empty while there is none.
    static QString pictureSource(const QString &name);
    QCoro::Task<> fetchPicturesOf(QPointer<QQuickItem> page, QStringList names);
};
