/*
 * Keeps the list of shared folders and runs the requests that change it. The void and QString
 * methods are entry points for QML: they start a coroutine, tie it to this object and return at
 * once, so results arrive later through changed() or a snack bar. The four change requests all go
 * through postChange, which calls load() after a success; the list is never edited locally. Code
 * after a wait first checks that the page still exists, and a load also checks that the session is
 * still the one it began in.
 */
#include "features/cloud_drive/shared_folders_page_state.h"

#include "core/api/api_service.h"
#include "core/navigation/custom_navigator.h"
#include "core/routes/app_routes.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/cloud_drive/cloud_drive_names.h"
#include "features/cloud_drive/cloud_drive_request.h"
#include "shared/constants/theme_extensions.h"

#include <QQuickItem>

#include <array>

using namespace Qt::StringLiterals;

namespace {
// Read only while a page is being constructed; null means the process-wide service.
ApiService *g_sharedFoldersTestingApi = nullptr;
} // namespace

SharedFoldersPageState::SharedFoldersPageState(QObject *parent)
    : SharedFoldersPageState(g_sharedFoldersTestingApi ? *g_sharedFoldersTestingApi : ApiService::instance(), parent)
{
}

SharedFoldersPageState::SharedFoldersPageState(ApiService &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

SharedFoldersPageState::~SharedFoldersPageState() = default;

// Affects pages built through the parent-only constructor after this call. A page that already
// exists keeps the service it was bound to.
void SharedFoldersPageState::setApiServiceForTesting(ApiService *api)
{
    g_sharedFoldersTestingApi = api;
}

QQuickItem *SharedFoldersPageState::context() const
{
    return m_context;
}

void SharedFoldersPageState::setContext(QQuickItem *context)
{
    // Setting the same item again stays silent, so a QML binding does not get a needless change
    // signal.
    if (m_context == context) return;
    m_context = context;
    emit contextChanged();
}

QString SharedFoldersPageState::roleLabel(const QString &permission)
{
    if (permission == "read"_L1) return u"只读"_s;
    if (permission == "read-write"_L1) return u"读写"_s;
    if (permission == "admin"_L1) return u"管理员"_s;
    // An unknown role shows its raw value, which keeps a role new to this client visible.
    return permission;
}

QColor SharedFoldersPageState::roleColor(const QString &permission)
{
    if (permission == "read-write"_L1) return QColor(0xFF2196F3); // blue
    if (permission == "admin"_L1) return QColor(0xFF9C27B0);      // purple
    return QColor(0xFF9E9E9E);                                    // grey, also for unknown roles
}

// The value is what addMember sends as the permission and the label is what the user reads: the
// first entry pairs "read" with "只读". Labels come from roleLabel, so the dialog and the member
// chips agree.
QVariantList SharedFoldersPageState::roleChoices()
{
    QVariantList choices;
    for (const auto value : {"read"_L1, "read-write"_L1, "admin"_L1})
        choices.append(QVariantMap{{u"value"_s, QString(value)}, {u"label"_s, roleLabel(QString(value))}});
    return choices;
}

QString SharedFoldersPageState::initialOf(const QString &userName)
{
    if (userName.isEmpty()) return u"?"_s;
    // A whole character, also one outside the basic plane.
    const qsizetype length = userName.at(0).isHighSurrogate() && userName.size() > 1 ? 2 : 1;
    // A pair of surrogates is two QChars but one character, so both are taken; cutting after one
    // would leave half a character. A high surrogate standing alone counts as one.
    return userName.left(length).toUpper();
}

QColor SharedFoldersPageState::avatarColor(int index)
{
    // The primary palette: red, pink, purple, deep purple, indigo, blue, light
    // blue, cyan, teal, green, light green, lime, yellow, amber, orange, deep
    // orange, brown, blue grey.
    static constexpr std::array<QRgb, 18> kPalette{
        0xFFF44336, 0xFFE91E63, 0xFF9C27B0, 0xFF673AB7, 0xFF3F51B5, 0xFF2196F3, 0xFF03A9F4, 0xFF00BCD4, 0xFF009688,
        0xFF4CAF50, 0xFF8BC34A, 0xFFCDDC39, 0xFFFFEB3B, 0xFFFFC107, 0xFFFF9800, 0xFFFF5722, 0xFF795548, 0xFF607D8B};
    // The remainder wraps the index round the 18 entries: 0 is red, 17 blue grey, and 18 is red
    // again.
    QColor color = QColor::fromRgb(kPalette.at(std::size_t(std::abs(index) % int(kPalette.size()))));
    color.setAlphaF(0.8f);
    return color;
}

QString SharedFoldersPageState::formatDate(const QDateTime &time)
{
    // The fields as held: no conversion to local time.
    const QDate date = time.date();
    // Month and day are padded to two digits, so month 3 and day 5 become "03" and "05"; the year
    // is not padded.
    return u"%1-%2-%3"_s.arg(date.year()).arg(date.month(), 2, 10, QChar(u'0')).arg(date.day(), 2, 10, QChar(u'0'));
}

// Builds all the maps afresh on each read, so QML holds copies and sees new data only by reading
// again after changed().
QVariantList SharedFoldersPageState::folders() const
{
    QVariantList list;
    list.reserve(m_folders.size());
    for (const SharedFolderModel &folder : m_folders) {
        QVariantList avatars;
        QVariantList members;
        for (qsizetype i = 0; i < folder.members.size(); ++i) {
            const SharedMember &member = folder.members.at(i);
            const QString initial = initialOf(member.userName);
            // The colour follows the member's position, not the person, so the same user can have
            // another colour in another folder.
            if (i < kMaxAvatars)
                avatars.append(QVariantMap{{u"initial"_s, initial}, {u"color"_s, avatarColor(int(i))}});
            // Unlike the avatars, this list has no cap. An admin is marked as not removable.
            members.append(QVariantMap{{u"userId"_s, member.userId},
                                       {u"userName"_s, member.userName},
                                       {u"initial"_s, initial},
                                       {u"roleLabel"_s, roleLabel(member.permission)},
                                       {u"roleColor"_s, roleColor(member.permission)},
                                       {u"removable"_s, member.permission != "admin"_L1}});
        }
        // With five members the card gets three avatars and "+2"; with exactly three, moreText is
        // empty.
        const qsizetype count = folder.members.size();
        list.append(QVariantMap{{u"objectId"_s, folder.objectId},
                                {u"folderId"_s, folder.folderId},
                                {u"name"_s, folder.name},
                                {u"memberCount"_s, int(count)},
                                {u"dateText"_s, formatDate(folder.createdAt)},
                                {u"avatars"_s, avatars},
                                {u"moreText"_s, count > kMaxAvatars ? u"+%1"_s.arg(count - kMaxAvatars) : QString()},
                                {u"members"_s, members}});
    }
    return list;
}

void SharedFoldersPageState::load()
{
    QCoro::connect(loadSharedFolders(), this, [] {});
}

QCoro::Task<> SharedFoldersPageState::loadSharedFolders()
{
    const QPointer self(this);
    // Taken before the wait, to tell afterwards whether the answer belongs to the session that
    // asked for it.
    const quint64 session = m_api.sessionGeneration();
    // A counter rather than a flag, because loads can overlap: a refresh may start while the
    // reload after a change is still waiting, and loading() must stay true until both are done.
    ++m_loadsInFlight;
    emit changed();
    // Stays empty on failure, which keeps "failed" apart from "loaded, but there are no folders".
    std::optional<QList<SharedFolderModel>> loaded;
    try {
        const QList<QJsonObject> maps =
            co_await CloudDriveRequest::listMaps(m_api, QString::fromLatin1(kListPath), u"加载共享文件夹失败"_s);
        // Filled on the side, so a record that throws halfway leaves m_folders as it was instead
        // of half replaced.
        QList<SharedFolderModel> folders;
        for (const QJsonObject &map : maps)
            folders.append(SharedFolderModel::fromMap(map));
        loaded = std::move(folders);
    } catch (const std::exception &error) {
        if (self) Logger::info(u"Failed to load shared folders: "_s + errorText(error), u"CloudDrive"_s);
    }
    // A page gone, or a list of another session, is left alone.
    if (!self) co_return;
    // Counted down before the session is compared, since a discarded answer must end its loading
    // state too.
    --m_loadsInFlight;
    if (session != m_api.sessionGeneration()) {
        emit changed();
        co_return;
    }
    // A failed load keeps the folders already shown and only reports the failure.
    if (loaded)
        m_folders = std::move(*loaded);
    else
        ThemeExtensions::instance().showErrorSnackBar(m_context, u"加载共享文件夹失败"_s);
    emit changed();
}

QString SharedFoldersPageState::createFolder(const QString &text)
{
    const QString error = CloudDriveNames::nameError(text, u"请输入文件夹名称"_s);
    if (!error.isEmpty()) return error;
    // The empty text returned below means the request was started, not that the folder exists;
    // success or failure is reported later by postChange.
    QCoro::connect(performCreateFolder(text.trimmed()), this, [](bool) {});
    return {};
}

QString SharedFoldersPageState::addMember(const QString &folderId, const QString &userId, const QString &permission)
{
    // The id is checked and sent in its trimmed form, so one made of blanks is refused without a
    // request.
    const QString memberId = userId.trimmed();
    if (memberId.isEmpty()) return u"请输入用户ID"_s;
    QCoro::connect(performAddMember(folderId, memberId, permission), this, [](bool) {});
    return {};
}

void SharedFoldersPageState::leave(const QString &folderId)
{
    QCoro::connect(leaveShared(folderId), this, [](bool) {});
}

void SharedFoldersPageState::removeMember(const QString &folderId, const QString &memberId)
{
    QCoro::connect(performRemoveMember(folderId, memberId), this, [](bool) {});
}

void SharedFoldersPageState::openFolder(const QString &folderId, const QString &folderName)
{
    const QVariantMap arguments{{u"folderId"_s, folderId}, {u"folderName"_s, folderName}};
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::folder(), arguments), this, [](const QVariant &) {});
}

// Not a coroutine itself: it hands back the task of postChange, which takes its arguments by value
// and so keeps them alive across the wait. The three request methods below work the same way.
QCoro::Task<bool> SharedFoldersPageState::performCreateFolder(QString name)
{
    return postChange(QString::fromLatin1(kCreatePath), QJsonObject{{u"name"_s, name}}, u"创建成功"_s, u"创建失败"_s);
}

QCoro::Task<bool> SharedFoldersPageState::leaveShared(QString folderId)
{
    // The body names only the folder and no member, unlike performRemoveMember.
    return postChange(QString::fromLatin1(kExitPath), QJsonObject{{u"folderId"_s, folderId}}, u"已退出共享文件夹"_s,
                      u"退出失败"_s);
}

QCoro::Task<bool> SharedFoldersPageState::performAddMember(QString folderId, QString memberId, QString permission)
{
    const QJsonObject body{{u"folderId"_s, folderId}, {u"memberId"_s, memberId}, {u"permission"_s, permission}};
    return postChange(QString::fromLatin1(kMemberAddPath), body, u"成员添加成功"_s, u"添加成员失败"_s);
}

QCoro::Task<bool> SharedFoldersPageState::performRemoveMember(QString folderId, QString memberId)
{
    const QJsonObject body{{u"folderId"_s, folderId}, {u"memberId"_s, memberId}};
    return postChange(QString::fromLatin1(kMemberRemovePath), body, u"成员已移除"_s, u"移除失败"_s);
}

QCoro::Task<bool> SharedFoldersPageState::postChange(QString path, QJsonObject body, QString successText,
                                                     QString failureText)
{
    const QPointer self(this);
    // The page can be destroyed during this wait, so nothing after it may touch a member before
    // self is tested.
    const bool done = co_await CloudDriveRequest::postChange(QPointer<QObject>(this), m_api, path, body, successText,
                                                             failureText, m_context);
    if (done && self) load();
    // False also when the server took the change but the page has gone, as no list was reloaded
    // then.
    co_return done &&self;
}
