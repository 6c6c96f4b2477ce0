#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class AnnouncementListModel;
class AnnouncementProvider;
class OrgApi;
struct AnnouncementItem;

Q_MOC_INCLUDE("features/office/announcement_list_model.h")

// The state of the announcement list page, placed inside it: all
// announcements or only the unread ones, 20 a page, kept in step with the
// shared unread count and the workbench's new-announcement flag. While the
// page stands it reloads its first page whenever the server announces a new
// announcement. Work that waits checks afterwards that the page still stands
// and that the tab it loaded for is still the one shown.
class AnnouncementListController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // 0 "全部" (filter "all"), 1 "未读" (filter "unread").
    Q_PROPERTY(int tabIndex READ tabIndex NOTIFY tabIndexChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(int page READ page NOTIFY stateChanged)
    // The unread total of the last first-page reply, on the "未读" tab.
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY stateChanged)
    Q_PROPERTY(AnnouncementListModel *items READ items CONSTANT)

public:
    // Within this distance of the list's end the next page is asked for.
    static constexpr qreal kLoadMoreDistance = 200;

    explicit AnnouncementListController(QQuickItem *parent = nullptr);
    ~AnnouncementListController() override;

    // The page, pushed by URL without arguments.
    static QUrl pageUrl();
    // The detail page a card opens, pushed with its "item" (an AnnouncementItem).
    static QUrl detailPageUrl();

    int tabIndex() const { return m_tabIndex; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    QString error() const { return m_error; }
    bool hasError() const { return !m_error.isNull(); }
    bool hasMore() const { return m_hasMore; }
    int page() const { return m_page; }
    int unreadCount() const { return m_unreadCount; }
    AnnouncementListModel *items() const { return m_items; }

    // A tap on tab `index`: nothing for the tab shown; otherwise the list
    // jumps to its top and the tab's first page loads.
    Q_INVOKABLE void selectTab(int index);
    // The first page of the tab shown (retry, pull to refresh, a pushed frame).
    Q_INVOKABLE void load();
    // The next page; nothing while a load runs or after the last page.
    Q_INVOKABLE void loadMore();
    // The list scrolled: the next page when its end is within 200 of the view.
    Q_INVOKABLE void listScrolled(qreal distanceToEnd);
    // The card's "已读": once at a time per announcement.
    Q_INVOKABLE void markRead(const QString &objectId);
    // A tap on the card of row `row`: its detail page, and on return the
    // card shows it read.
    Q_INVOKABLE void openDetail(int row);

signals:
    void tabIndexChanged();
    void stateChanged();
    // The list goes back to its top (a tab was chosen).
    void scrollToTop();

protected:
    void componentComplete() override;

private:
    QString filter() const;
    AnnouncementProvider *provider() const;
    QCoro::Task<> loadFirstPage();
    QCoro::Task<> loadNextPage();
    QCoro::Task<> markReadFromCard(QString objectId);
    QCoro::Task<> showDetail(AnnouncementItem item);
    // The item was read while shown: gone from "未读", read on "全部".
    void showAsRead(const QString &objectId);

    AnnouncementListModel *m_items;
    QPointer<AnnouncementProvider> m_provider;
    int m_tabIndex = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    QString m_error;
    int m_page = 1;
    bool m_hasMore = true;
    int m_unreadCount = 0;
    // Numbers the first-page loads: the reply of an older one is dropped.
    quint64 m_generation = 0;
};
