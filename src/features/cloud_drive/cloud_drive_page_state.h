#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ApiService;
class QQuickItem;

Q_MOC_INCLUDE(<QQuickItem>)

// What the drive page decides: the grid flag, the transfer manager it has
// open (its marker), the storage figures asked for as it starts, and the
// search shortcut, left Control or left Meta held with F.
//
// The left and right modifier keys share one key code, so the held ones are
// told apart by their native scan codes and tracked from their own key
// events.
class CloudDrivePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isGridView READ isGridView NOTIFY isGridViewChanged)
    Q_PROPERTY(QString openDetail READ openDetail NOTIFY openDetailChanged)
    Q_PROPERTY(qint64 totalSpace READ totalSpace NOTIFY storageStatsChanged)
    Q_PROPERTY(qint64 usedSpace READ usedSpace NOTIFY storageStatsChanged)
    // An item of the page: the search's snack bar shows over its window.
    Q_PROPERTY(QQuickItem *context READ context WRITE setContext NOTIFY contextChanged)

public:
    static constexpr auto kStatsPath = "cloud-drive/storage/stats";
    static constexpr auto kTransferManagerMarker = "transfer-manager";
    // X11 scan codes of the modifier keys.
    static constexpr quint32 kLeftControlScanCode = 37;
    static constexpr quint32 kRightControlScanCode = 105;
    static constexpr quint32 kLeftMetaScanCode = 133;
    static constexpr quint32 kRightMetaScanCode = 134;

    // Over the process's REST client (or the one set for testing).
    explicit CloudDrivePageState(QObject *parent = nullptr);
    CloudDrivePageState(ApiService &api, QObject *parent = nullptr);
    ~CloudDrivePageState() override;

    static void setApiServiceForTesting(ApiService *api);

    bool isGridView() const { return m_isGridView; }
    const QString &openDetail() const { return m_openDetail; }
    qint64 totalSpace() const { return m_totalSpace; }
    qint64 usedSpace() const { return m_usedSpace; }
    QQuickItem *context() const { return m_context; }
    void setContext(QQuickItem *context);

    // As the page starts: asks for the storage figures, without waiting.
    Q_INVOKABLE void start();
    Q_INVOKABLE void toggleGridView();
    // Opens the transfer manager, or closes the one this page opened.
    Q_INVOKABLE void toggleTransferManager();
    // Pushes the shared folders.
    Q_INVOKABLE void openSharedFolders();
    // Pushes the recycle bin; once it closes with true (something came back
    // or the bin was emptied), driveContentsChanged.
    Q_INVOKABLE void openRecycleBin();
    QCoro::Task<> showRecycleBin();
    // A key press or release that reached the page; true when it was the
    // search shortcut (which then opens the search).
    Q_INVOKABLE bool handleKeyPress(int key, quint32 nativeScanCode);
    Q_INVOKABLE void handleKeyRelease(int key, quint32 nativeScanCode);
    // The page lost the keys (another window, a dialog): nothing counts as held.
    Q_INVOKABLE void releaseAllKeys();

    QCoro::Task<> loadStorageStats();
    QCoro::Task<> handleSearch();

signals:
    void isGridViewChanged();
    void openDetailChanged();
    void storageStatsChanged();
    void contextChanged();
    // The drive's entries changed elsewhere: the listing should load again.
    void driveContentsChanged();

private:
    QCoro::Task<> openTransferManager();
    void setOpenDetail(const QString &marker);

    ApiService &m_api;
    QPointer<QQuickItem> m_context;
    bool m_isGridView = false;
    QString m_openDetail;
    // Counts the openings: the end of an older one leaves a newer marker alone.
    quint64 m_transferManagerOpening = 0;
    qint64 m_totalSpace = 0;
    qint64 m_usedSpace = 0;
    bool m_leftControlHeld = false;
    bool m_leftMetaHeld = false;
};
