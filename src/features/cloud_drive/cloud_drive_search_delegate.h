#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ApiService;
class CloudFileListModel;
class QQuickItem;

Q_MOC_INCLUDE("features/cloud_drive/cloud_file_list_model.h")
Q_MOC_INCLUDE(<QQuickItem>)

// The state of the drive's search view, one per opening: the query, the
// running flag and the entries the server found. Every search is one request;
// nothing is searched locally. A search starts when the query is not empty
// and differs from the last one searched; the reply to an older query is
// dropped, so the rows always answer the latest query sent.
class CloudDriveSearchDelegate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(CloudFileListModel *results READ results CONSTANT)
    // An item of the view: the failure's snack bar shows over its window.
    Q_PROPERTY(QQuickItem *context READ context WRITE setContext NOTIFY contextChanged)

public:
    static constexpr auto kSearchPath = "cloud-drive/file/search";
    static constexpr auto kSearchLabel = "搜索文件";

    // Over the process's REST client (or the one set for testing).
    explicit CloudDriveSearchDelegate(QObject *parent = nullptr);
    CloudDriveSearchDelegate(ApiService &api, QObject *parent = nullptr);
    ~CloudDriveSearchDelegate() override;

    // Tests: the REST client that delegates made from now on use; null restores the process instance.
    static void setApiServiceForTesting(ApiService *api);

    // Shows the search over the whole window on the root navigator; the
    // objectId picked there, "" after the back button, none when the view
    // was closed another way (or no root navigator is mounted).
    static QCoro::Task<std::optional<QString>> showSearch();
    static QUrl pageUrl();

    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    bool isSearching() const { return m_isSearching; }
    CloudFileListModel *results() const { return m_results; }
    QQuickItem *context() const { return m_context; }
    void setContext(QQuickItem *context);

    // Searches for the query when it is not empty and not the last one searched.
    Q_INVOKABLE void searchIfChanged();
    // Closes the view (the context is its page) with `result`, when it is the root navigator's top page.
    Q_INVOKABLE void close(const QVariant &result);

signals:
    void queryChanged();
    void isSearchingChanged();
    void contextChanged();

private:
    QCoro::Task<> performSearch(QString keyword);
    void setSearching(bool searching);

    ApiService &m_api;
    CloudFileListModel *m_results;
    QPointer<QQuickItem> m_context;
    QString m_query;
    std::optional<QString> m_lastSearched;
    // Counts the searches sent; only the reply to the newest one is taken.
    quint64 m_searchSerial = 0;
    bool m_isSearching = false;
};
