#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

struct CloudFileModel;
struct MessageModel;

// The items of the gallery, one page each, over chat messages or over cloud
// files (read through their four-key content map). Rows are set once when
// the gallery starts; afterwards only what each page shows changes.
//
// Roles: objectId, type (the content's "type", "" when missing), path (a
// cloud file's address), url, thumbnail, fileName (the defaults "未知音频" for
// audio and music, "未知文件" otherwise, when the item names none), fileSize
// (bytes, undefined when unknown), own (the signed-in user sent it),
// preferLocalFile (a picture is read from `path` first when that file exists:
// the user's own messages and every cloud file), pageKind, label (what
// assistive technology reads for the page: "图片", "视频", the file name, or
// "不支持的媒体类型").
//
// pageKind says which view the page shows: "loading" (the current item, not a file, while
// it loads: its thumbnail small, or a spinner), "image", "thumbnail" (an image
// page not loaded: its thumbnail only, nothing decoded in full), "video",
// "music", "file" or "unsupported". Only the item whose load ended last is
// "image"; a video is "loading" until the gallery has a video output for it.
class MediaPreviewItemModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the gallery's controller owns it")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ObjectIdRole = Qt::UserRole + 1,
        TypeRole,
        PathRole,
        UrlRole,
        ThumbnailRole,
        FileNameRole,
        FileSizeRole,
        OwnRole,
        PageKindRole,
        LabelRole,
        PreferLocalFileRole,
    };
    Q_ENUM(Role)

    // What the model needs to know of the gallery's state.
    struct PageStates
    {
        int currentIndex = 0;
        bool mediaReady = false;
        // The item whose load ended last; -1 before any.
        int loadedIndex = -1;
        bool hasVideoOutput = false;

        bool operator==(const PageStates &) const = default;
    };

    explicit MediaPreviewItemModel(QObject *parent = nullptr);

    void setMessages(const QList<MessageModel> &messages);
    void setCloudFiles(const QList<CloudFileModel> &files);
    // Rows whose view changes are reported.
    void setPageStates(const PageStates &states);
    // A message is the user's own when its sender is this user; with nobody
    // signed in no message is.
    void setCurrentUserId(const QString &userId);

    int count() const { return int(m_items.size()); }
    // The content "type" of a row: "" when missing, for a row out of range too.
    QString typeAt(int row) const;
    QString objectIdAt(int row) const;
    QString pageKindAt(int row) const;
    // The name a page shows: the item's own, else "未知音频" for audio and music, "未知文件" otherwise.
    QString fileNameAt(int row) const;
    QString labelAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    struct Item
    {
        QString objectId;
        QString senderId;
        // "type", "path", "url", "thumbnail", "fileName" as the item carries them.
        QJsonObject content;
        std::optional<qint64> fileSize;
        // Cloud items are never anybody's own message.
        bool isMessage = false;
    };

    void setItems(QList<Item> items);
    bool isOwn(const Item &item) const;
    void emitRowsChanged(const QList<int> &rows, const QList<int> &roles);

    QList<Item> m_items;
    PageStates m_states;
    QString m_currentUserId;
};
