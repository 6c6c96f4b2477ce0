#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class TransferProvider;
class TransferTaskListModel;

Q_MOC_INCLUDE("features/cloud_drive/transfer_provider.h")
Q_MOC_INCLUDE("features/cloud_drive/transfer_task_list_model.h")
Q_MOC_INCLUDE(<QQuickItem>)

// What the transfer manager page does besides drawing: its own TransferProvider
// (nothing shared with the drive page's queue), loaded once when the page
// starts; the concurrency field's rule; the texts of its cards; copying a
// share link, reporting a download's path and asking before an unshare.
class TransferManagerPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TransferProvider *provider READ provider CONSTANT)
    // An item of the page: snack bars and the dialog show over its window.
    Q_PROPERTY(QQuickItem *context READ context WRITE setContext NOTIFY contextChanged)

public:
    // The field's value when its text is not a whole number (empty included).
    static constexpr int kDefaultConcurrency = 2;

    explicit TransferManagerPageState(QObject *parent = nullptr);
    ~TransferManagerPageState() override;

    TransferProvider *provider() const { return m_provider; }
    QQuickItem *context() const { return m_context; }
    void setContext(QQuickItem *context);

    // Loads the server's records; the page calls it once, as it starts.
    Q_INVOKABLE void start();
    // The field's text as a limit: a whole number, else 2; the provider holds it to 1..10.
    static int concurrencyFromText(const QString &text);
    Q_INVOKABLE void submitConcurrency(const QString &text);

    Q_INVOKABLE static QString formatFileSize(qint64 bytes);
    // "开始于: " and the start, or "完成于: " and the end once there is one,
    // of the record at `row` of `list`, as the record keeps them.
    Q_INVOKABLE static QString timeText(const TransferTaskListModel *list, int row);
    Q_INVOKABLE static QString errorText(const QString &errorMessage);
    static QString unshareQuestion(const QString &fileName);

    // A completed download's saved path is only reported: a record from the
    // server names a path on some machine, which is not opened from here.
    Q_INVOKABLE void openFile(const QString &savePath);
    Q_INVOKABLE void copyLink(const QString &shareUrl);
    // Asks before the share of `taskId` is cancelled; the card leaves once
    // the server accepts.
    QCoro::Task<> confirmUnshare(QString taskId, QString fileName);
    Q_INVOKABLE void unshare(const QString &taskId, const QString &fileName);

signals:
    void contextChanged();

private:
    TransferProvider *m_provider;
    QPointer<QQuickItem> m_context;
};
