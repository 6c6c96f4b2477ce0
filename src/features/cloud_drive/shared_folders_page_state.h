#pragma once

#include "features/cloud_drive/shared_folder_model.h"

#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

class ApiService;
class QQuickItem;

Q_MOC_INCLUDE(<QQuickItem>)

// What the shared-folders page decides: the list of the user's shared
// folders (loaded as the page opens, on refresh and after every change that
// worked), the names and ids its dialogs take, and the requests that create
// and leave folders and add and remove members. Requests about a folder name
// its drive folder (folderId). A request counts as done only when the server
// answers code 200; anything else shows the action's failure text and
// changes nothing. Each finished change reloads the list.
//
// Folders reach QML as maps ready to draw (see `folders`).
class SharedFoldersPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed)
    // Per folder: objectId, folderId, name, memberCount, dateText
    // ("yyyy-MM-dd"), avatars [{initial, color}] of the first three members,
    // moreText ("+N" past three, else ""), and members [{userId, userName,
    // initial, roleLabel, roleColor, removable}].
    Q_PROPERTY(QVariantList folders READ folders NOTIFY changed)
    Q_PROPERTY(QQuickItem *context READ context WRITE setContext NOTIFY contextChanged)

public:
    static constexpr auto kListPath = "cloud-drive/sharedFolder/list";
    static constexpr auto kCreatePath = "cloud-drive/sharedFolder/create";
    static constexpr auto kExitPath = "cloud-drive/sharedFolder/exit";
    static constexpr auto kMemberAddPath = "cloud-drive/sharedFolder/memberAdd";
    static constexpr auto kMemberRemovePath = "cloud-drive/sharedFolder/memberRemove";
    static constexpr int kMaxAvatars = 3;

    // Over the process's REST client (or the one set for testing).
    explicit SharedFoldersPageState(QObject *parent = nullptr);
    SharedFoldersPageState(ApiService &api, QObject *parent = nullptr);
    ~SharedFoldersPageState() override;

    static void setApiServiceForTesting(ApiService *api);

    bool loading() const { return m_loadsInFlight > 0; }
    bool showsEmptyState() const { return m_folders.isEmpty() && !loading(); }
    const QList<SharedFolderModel> &sharedFolders() const { return m_folders; }
    QVariantList folders() const;
    QQuickItem *context() const;
    void setContext(QQuickItem *context);

    // The role's label ("只读", "读写", "管理员"; any other value as itself) and chip colour.
    Q_INVOKABLE static QString roleLabel(const QString &permission);
    Q_INVOKABLE static QColor roleColor(const QString &permission);
    // The roles the add-member dialog offers, in order: [{value, label}].
    Q_INVOKABLE static QVariantList roleChoices();
    // The first character of a name upper-cased; "?" for an empty name.
    static QString initialOf(const QString &userName);
    // Colour `index` of the 18-colour palette at 80 % opacity (wrapping round).
    static QColor avatarColor(int index);
    // The year, month and day of `time` as it holds them, joined by "-".
    static QString formatDate(const QDateTime &time);

    Q_INVOKABLE void load();
    // The create dialog's "创建": "" once the trimmed name went to the
    // server; otherwise the complaint the dialog shows (it stays open).
    Q_INVOKABLE QString createFolder(const QString &text);
    // The add-member dialog's "添加": as createFolder, for the user id.
    Q_INVOKABLE QString addMember(const QString &folderId, const QString &userId, const QString &permission);
    Q_INVOKABLE void leave(const QString &folderId);
    Q_INVOKABLE void removeMember(const QString &folderId, const QString &memberId);
    // Opens the drive folder on its own page ("/folder").
    Q_INVOKABLE void openFolder(const QString &folderId, const QString &folderName);

    QCoro::Task<> loadSharedFolders();
    // Each true once the server took the change (the list then reloads).
    QCoro::Task<bool> performCreateFolder(QString name);
    QCoro::Task<bool> leaveShared(QString folderId);
    QCoro::Task<bool> performAddMember(QString folderId, QString memberId, QString permission);
    QCoro::Task<bool> performRemoveMember(QString folderId, QString memberId);

signals:
    void changed();
    void contextChanged();

private:
    // POSTs a change; on code 200 shows `successText` and reloads.
    QCoro::Task<bool> postChange(QString path, QJsonObject body, QString successText, QString failureText);

    ApiService &m_api;
    QPointer<QQuickItem> m_context;
    QList<SharedFolderModel> m_folders;
    int m_loadsInFlight = 0;
};
