#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ChatProvider;
class FileManager;

// Whether the file of a message view is in the local file cache. Placed in
// the view, it looks `source` (a local path, a server path or a URL) up when
// it is created and whenever the source changes (then checking again), and
// once more after each rise of the chat store's cache-status counter to a
// value above 0 (not checking then: the last answer stays until the new one).
// Each lookup waits for the frame that shows the view's new state; a row the
// list reuses for another message meanwhile drops the answer for the old one.
class FileCacheWatcher : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)
    Q_PROPERTY(bool cached READ cached NOTIFY stateChanged)

public:
    explicit FileCacheWatcher(QQuickItem *parent = nullptr);
    ~FileCacheWatcher() override;

    QString source() const { return m_source; }
    void setSource(const QString &source);
    bool checking() const { return m_checking; }
    bool cached() const { return m_cached; }

    // The view put the file into the cache itself (its download finished).
    void markCached();

    // Tests: the file cache lookups use from now on; null restores the process instance.
    static void setFileManagerForTesting(FileManager *fileManager);

signals:
    void sourceChanged();
    void stateChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void attachToChatStore();
    void onCacheStatusChanged();
    // Looks the source up after the next frame of the view's window (the
    // next turn of the event loop without one).
    void scheduleCheck();
    void check(quint64 generation, const QString &source);
    void setState(bool checking, bool cached);

    QString m_source;
    bool m_checking = true;
    bool m_cached = false;
    // Raised by every change of the source: a lookup begun before answers nothing.
    quint64 m_generation = 0;
    // The counter value the last lookup was made for.
    int m_checkedCounter = 0;
    QPointer<ChatProvider> m_chat;
    QMetaObject::Connection m_counterConnection;
};
