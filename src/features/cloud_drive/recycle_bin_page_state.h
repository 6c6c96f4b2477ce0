#pragma once

#include "core/models/cloud_file_type.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

class ApiService;
class QQuickItem;
class RecycleBinListModel;

Q_MOC_INCLUDE(<QQuickItem>)
Q_MOC_INCLUDE("features/cloud_drive/recycle_bin_list_model.h")

// What the recycle bin page decides: the deleted entries (loaded as the page
// opens, on pull-to-refresh and after every action that worked), restoring
// an entry, deleting one for ever and emptying the bin. An action counts as
// done only when the server answers code 200; anything else shows the
// action's failure text and leaves the list as it was. A failed load keeps
// the old list.
//
// driveChanged turns true after a restore or an empty: the page then closes
// with true, and the drive reloads its listing.
class RecycleBinPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RecycleBinListModel *model READ model CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed)
    // The sweep shows only while items are listed.
    Q_PROPERTY(bool canEmpty READ canEmpty NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool driveChanged READ driveChanged NOTIFY changed)
    Q_PROPERTY(QQuickItem *context READ context WRITE setContext NOTIFY contextChanged)

public:
    static constexpr auto kListPath = "cloud-drive/recycleBin/list";
    static constexpr auto kRestorePath = "cloud-drive/recycleBin/restore";
    static constexpr auto kDeletePath = "cloud-drive/recycleBin/delete";
    static constexpr auto kEmptyPath = "cloud-drive/recycleBin/empty";

    // Over the process's REST client (or the one set for testing).
    explicit RecycleBinPageState(QObject *parent = nullptr);
    RecycleBinPageState(ApiService &api, QObject *parent = nullptr);
    ~RecycleBinPageState() override;

    static void setApiServiceForTesting(ApiService *api);

    RecycleBinListModel *model() const { return m_model; }
    bool loading() const { return m_loadsInFlight > 0; }
    int count() const;
    bool showsEmptyState() const { return count() == 0 && !loading(); }
    bool canEmpty() const { return count() > 0; }
    bool driveChanged() const { return m_driveChanged; }
    QQuickItem *context() const;
    void setContext(QQuickItem *context);

    // "N天前", "N小时前", "N分钟前" by the whole units between `time` and
    // `now`, else "刚刚" (a time in the future too).
    static QString formatRelativeTime(const QDateTime &time, const QDateTime &now);
    // "yyyy-MM-dd HH:mm" of the fields as `time` holds them.
    static QString formatAbsoluteTime(const QDateTime &time);
    // The size text of a card; "" at 0 (or below).
    static QString sizeText(qint64 bytes);
    static QString typeIcon(CloudFileType type);
    static QColor typeColor(CloudFileType type);
    // The options sheet and the dialogs: {objectId, name, iconName,
    // iconColor, absoluteTime}; an empty map for an id not listed.
    Q_INVOKABLE QVariantMap entry(const QString &objectId) const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void restore(const QString &objectId);
    // After the page's confirmation.
    Q_INVOKABLE void permanentDelete(const QString &objectId);
    Q_INVOKABLE void emptyBin();

    QCoro::Task<> loadRecycleBin();
    // Each true once the server took the action (the list then reloads).
    QCoro::Task<bool> restoreFile(QString objectId);
    QCoro::Task<bool> deleteFile(QString objectId);
    QCoro::Task<bool> emptyRecycleBin();

signals:
    void changed();
    void contextChanged();

private:
    QCoro::Task<bool> postAction(QString path, QJsonObject body, QString successText, QString failureText);

    ApiService &m_api;
    RecycleBinListModel *m_model;
    QPointer<QQuickItem> m_context;
    int m_loadsInFlight = 0;
    bool m_driveChanged = false;
};
