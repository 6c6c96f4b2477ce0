/*
 * Opens the search page as a route and runs the searches typed into it. showSearch pushes the page
 * on the root navigator and waits; close, called from that page, pops it with the value showSearch
 * then returns. Setting the query sends nothing by itself: searchIfChanged has to follow, and it
 * starts performSearch, which fills the results model. A serial number and the session decide
 * whether a reply may still touch the view. The context must be set to the page, or close does
 * nothing.
 */
#include "features/cloud_drive/cloud_drive_search_delegate.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/api/http_request.h"
#include "core/models/cloud_file_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/page_route.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "shared/constants/theme_extensions.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// Consulted only by the constructor without a service; a delegate keeps the reference it got, so
// clearing this does not affect existing ones.
ApiService *g_searchDelegateTestingApi = nullptr;
} // namespace

CloudDriveSearchDelegate::CloudDriveSearchDelegate(QObject *parent)
    : CloudDriveSearchDelegate(g_searchDelegateTestingApi ? *g_searchDelegateTestingApi : ApiService::instance(),
                               parent)
{
}

CloudDriveSearchDelegate::CloudDriveSearchDelegate(ApiService &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_results(new CloudFileListModel(this))
{
}

CloudDriveSearchDelegate::~CloudDriveSearchDelegate() = default;

void CloudDriveSearchDelegate::setApiServiceForTesting(ApiService *api)
{
    g_searchDelegateTestingApi = api;
}

QUrl CloudDriveSearchDelegate::pageUrl()
{
    return QUrl(u"qrc:/Brevant/features/cloud_drive/CloudDriveSearchPage.qml"_s);
}

QCoro::Task<std::optional<QString>> CloudDriveSearchDelegate::showSearch()
{
    NavigatorKey *key = CustomNavigator::navigatorKeyMobile();
    NavigatorState *root = key ? key->currentState() : nullptr;
    if (!root) co_return std::nullopt;
    PageRoute route{RouteSettings{u"/cloud-drive-search"_s, {}}, true,
                    [](const RouteSettings &) { return RoutePage{QVariant(pageUrl()), {}}; }};
    const QVariant result = co_await root->push(std::move(route));
    // Only a text counts as an answer. An invalid value would otherwise become "" through toString
    // and look like the back button.
    if (result.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return result.toString();
}

void CloudDriveSearchDelegate::setQuery(const QString &query)
{
    if (m_query == query) return;
    m_query = query;
    emit queryChanged();
}

void CloudDriveSearchDelegate::setContext(QQuickItem *context)
{
    if (m_context == context) return;
    m_context = context;
    emit contextChanged();
}

void CloudDriveSearchDelegate::searchIfChanged()
{
    if (m_query.isEmpty() || m_query == m_lastSearched) return;
    // Recorded before the reply, so the same text is not sent twice in a row. Only the last query
    // is remembered: "a", "ab", "a" makes three requests.
    m_lastSearched = m_query;
    QCoro::connect(performSearch(m_query), this, [] {});
}

void CloudDriveSearchDelegate::close(const QVariant &result)
{
    NavigatorKey *key = CustomNavigator::navigatorKeyMobile();
    NavigatorState *root = key ? key->currentState() : nullptr;
    // At depth 3 the page must have index 2. Otherwise a second close, or one called while another
    // page lies on top, would pop the wrong page.
    if (!root || !m_context || root->indexOfPage(m_context) != root->depth() - 1) return;
    root->pop(result);
}

void CloudDriveSearchDelegate::setSearching(bool searching)
{
    if (m_isSearching == searching) return;
    m_isSearching = searching;
    emit isSearchingChanged();
}

QCoro::Task<> CloudDriveSearchDelegate::performSearch(QString keyword)
{
    const QPointer self(this);
    const quint64 serial = ++m_searchSerial;
    const quint64 session = m_api.sessionGeneration();
    setSearching(true);
    // The keyword goes as typed: blanks are a query too.
    QJsonObject body;
    body.insert(u"keyword"_s, keyword);
    // Set only once the whole reply has been read, so a bad entry leaves the previous rows in
    // place instead of a partial list.
    std::optional<QList<CloudFileModel>> found;
    try {
        const QJsonValue data =
            co_await ApiReply::post(m_api, QString::fromLatin1(kSearchPath), jsonBody(body), u"搜索失败"_s);
        // An older search leaves without clearing isSearching, because the flag by then describes
        // the newer one.
        if (!self || serial != m_searchSerial || session != m_api.sessionGeneration()) co_return;
        // Absent or null data passes as an empty result: toArray gives no entries and the rows are
        // cleared.
        if (!data.isUndefined() && !data.isNull() && !data.isArray()) throw TextError(u"搜索结果不是列表"_s);
        QList<CloudFileModel> files;
        for (const QJsonValue &entry : data.toArray()) {
            if (!entry.isObject()) throw TextError(u"搜索结果的条目不是对象"_s);
            files.append(CloudFileModel::fromMap(entry.toObject()));
        }
        found = std::move(files);
    } catch (const std::exception &error) {
        // A newer search owns the view now; this one's failure is not news.
        if (!self || serial != m_searchSerial || session != m_api.sessionGeneration()) co_return;
        // Falls through with `found` still empty, which selects the error snack bar below; the
        // running flag is then cleared as after a success.
        Logger::info(u"搜索失败: "_s + errorText(error), u"CloudDriveSearch"_s);
    }
    if (found) m_results->setFiles(*found);
    else ThemeExtensions::instance().showErrorSnackBar(m_context, u"搜索失败"_s);
    setSearching(false);
}
