#pragma once

#include "core/models/cloud_file_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

class ApiService;
class OrderedJsonObject;
class QQuickItem;
class TextShareSheet;

// The state of the share sheet of one drive file: the link held, the
// settings of the next link (download limit, validity, password), the busy
// flag of a create or cancel under way, and what the sheet's buttons do.
// It lives as long as the sheet; nothing of it is written back into the file.
//
// A create or cancel counts as done only when the server answers code 200;
// any other answer shows the operation's failure text and changes nothing.
class ShareSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE(<QQuickItem>)
    // A CloudFileModel (or a map of one); set once, when the sheet opens.
    Q_PROPERTY(QVariant file READ fileValue WRITE setFile NOTIFY fileChanged)
    Q_PROPERTY(QQuickItem *context READ context WRITE setContext NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName NOTIFY fileChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY fileChanged)
    Q_PROPERTY(QString iconName READ iconName NOTIFY fileChanged)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(bool hasLink READ hasLink NOTIFY changed)
    Q_PROPERTY(bool sharedAtOpen READ sharedAtOpen NOTIFY fileChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(int downloadLimit READ downloadLimit WRITE setDownloadLimit NOTIFY changed)
    Q_PROPERTY(int validity READ validity WRITE setValidity NOTIFY changed)
    Q_PROPERTY(bool passwordOn READ passwordOn WRITE setPasswordOn NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QVariantList downloadLimitChoices READ downloadLimitChoices CONSTANT)
    Q_PROPERTY(QVariantList validityChoices READ validityChoices CONSTANT)

public:
    static constexpr auto kSharePath = "cloud-drive/file/share";
    static constexpr auto kCancelSharePath = "cloud-drive/file/cancelShare";
    static constexpr int kUnlimited = -1; // no download limit; also "permanent"

    // Over the process's REST client and share sheet (or those set for testing).
    explicit ShareSheetState(QObject *parent = nullptr);
    ShareSheetState(ApiService &api, TextShareSheet &shareSheet, QObject *parent = nullptr);
    ~ShareSheetState() override;

    // Tests: the REST client that sheets made from now on use; null restores
    // the process instance.
    static void setApiServiceForTesting(ApiService *api);

    const CloudFileModel &file() const { return m_file; }
    QVariant fileValue() const { return QVariant::fromValue(m_file); }
    void setFile(const QVariant &file);
    void setFile(const CloudFileModel &file);
    QQuickItem *context() const { return m_context; }
    void setContext(QQuickItem *context);
    QString fileName() const { return m_file.name; }
    QString sizeText() const { return formatSize(m_file.fileSize); }
    QString iconName() const;
    QString link() const { return m_link.value_or(QString()); }
    bool hasLink() const { return m_link.has_value(); }
    bool sharedAtOpen() const { return m_sharedAtOpen; }
    bool busy() const { return m_busy; }
    int downloadLimit() const { return m_downloadLimit; }
    void setDownloadLimit(int limit);
    int validity() const { return m_validity; }
    void setValidity(int days);
    bool passwordOn() const { return m_passwordOn; }
    // Switching it off also empties the password.
    void setPasswordOn(bool on);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    // {label, value}: "不限" -1, "1次" 1, "5次" 5, "10次" 10.
    static QVariantList downloadLimitChoices();
    // {label, value}: "永久" -1, "1天" 1, "7天" 7, "30天" 30.
    static QVariantList validityChoices();

    // "512 B", "1.5 KB", "3.0 MB", "1.0 GB": one digit, no step above GB.
    static QString formatSize(qint64 bytes);
    // The create request's body, keys in the order the server reads them:
    // fileId, downloadCount and expireDays (no limit sent as 0), password
    // ("" while the switch is off), allowPreview.
    OrderedJsonObject shareBody() const;
    // "分享文件: <name>", and the link on a line of its own when one is held.
    QString systemShareText() const;

    // Creates a link with the settings now chosen; it replaces the one held
    // and goes on the clipboard.
    QCoro::Task<> createShareLink();
    // Cancels the file's share; the sheet then closes.
    QCoro::Task<> cancelShare();
    // Hands systemShareText() to the desktop and waits for it.
    QCoro::Task<> systemShare();

    // For the view; each runs on without being awaited.
    Q_INVOKABLE void handleCreateShareLink();
    Q_INVOKABLE void handleCancelShare();
    Q_INVOKABLE void handleSystemShare();
    // "复制分享链接": the link on the clipboard, then "分享链接已复制".
    Q_INVOKABLE void copyShareLink();
    // The copy button of the link box: the link on the clipboard, "链接已复制".
    Q_INVOKABLE void copyLink();
    // Closes the sheet, then opens the forward page with the file.
    Q_INVOKABLE void handleShareToChat();

signals:
    void changed();
    void fileChanged();
    // The sheet is to close (its state goes with it).
    void closeRequested();

private:
    static ApiService &defaultApi();
    void setBusy(bool busy);
    void putOnClipboard(const QString &text, const QString &message);

    ApiService &m_api;
    TextShareSheet &m_shareSheet;
    QPointer<QQuickItem> m_context;
    CloudFileModel m_file;
    std::optional<QString> m_link;
    bool m_sharedAtOpen = false;
    bool m_busy = false;
    int m_downloadLimit = kUnlimited;
    int m_validity = kUnlimited;
    bool m_passwordOn = false;
    QString m_password;
    // Always sent; nothing in the sheet changes it.
    bool m_allowPreview = true;
};
