/*
 * Backs the group detail page: it reads the group from the chat store on demand and sends the
 * user's changes to it. The page keeps only the record id and the info id, taken from the first
 * conversation it is given; the getters look the group up again each time, and a change in the
 * chat, contact or sign-in state leads to refresh(), which rebuilds the member grid and announces
 * the change. Actions run as coroutines that wait for a dialog, another page or the server, so
 * they check after the wait whether the page and the store still exist. The record id addresses
 * the user's settings, the info id the members and messages.
 */
#include "features/chat/chat_group_detail_state.h"

#include "core/models/contact_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/chat/group_member_grid_model.h"
#include "features/chat/remove_group_member_model.h"
#include "features/contacts/contact_provider.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/dialog_utils.h"
#include "shared/utils/qml_user_list.h"

#include <QJsonObject>
#include <QQmlEngine>
#include <QUrl>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
const QString kTag = QString::fromLatin1(ChatGroupDetailState::kLogTag);
const QUrl kMemberSelectPage(u"qrc:/Brevant/features/chat/MemberSelectPage.qml"_s);
// The red of confirm buttons that start something that cannot be undone.
constexpr QRgb kDestructiveRed = 0xFFF44336;

} // namespace

// In a named namespace: coroutine frames hold it, and their fields need types with linkage.
namespace ChatGroupDetailStateDetail {
// One text the page edits: how the editor presents it.
struct EditedField
{
    // The key that QML passes in. A new field needs an entry in the table, its present value in
    // handleEditField() and its target in saveField().
    const char *field;
    QString title;
    QString hintText;
    // Both limits are handed to the editor; saveField() itself only trims the text.
    int maxLength;
    int maxLines;
};
} // namespace ChatGroupDetailStateDetail
using ChatGroupDetailStateDetail::EditedField;

namespace {

// "notice" gives the editor for 200 characters on 5 lines; a key that is not in the table gives
// none, and no editor opens.
std::optional<EditedField> editedField(const QString &field)
{
    static const QList<EditedField> fields{
        {"name", u"修改群聊名称"_s, u"请输入群聊名称"_s, 20, 1},
        {"remarkName", u"修改备注名"_s, u"请输入备注名"_s, 20, 1},
        {"notice", u"修改群公告"_s, u"请输入群公告"_s, 200, 5},
        {"memo", u"设置备忘"_s, u"请输入备忘"_s, 20, 1},
        {"nickname", u"修改我在本群的昵称"_s, u"请输入昵称"_s, 20, 1},
    };
    for (const EditedField &entry : fields)
        if (field == QLatin1StringView(entry.field)) return entry;
    return std::nullopt;
}

// Shared by the questions for clearing the history and for leaving the group.
ConfirmDialogOptions destructiveConfirm()
{
    return {.confirmText = u"确定"_s, .confirmTextColor = QColor::fromRgba(kDestructiveRed)};
}

// For pages whose answer does not matter: the result is dropped.
void openRoute(const QString &route, const QVariant &arguments, QObject *context)
{
    QCoro::connect(CustomNavigator::of().pushNamed(route, arguments), context, [](const QVariant &) {});
}
} // namespace

// The grid model is a child of this item and goes with it; refresh() replaces its cells, not the
// model.
ChatGroupDetailState::ChatGroupDetailState(QQuickItem *parent)
    : QQuickItem(parent)
    , m_memberGrid(new GroupMemberGridModel(this))
{
}

ChatGroupDetailState::~ChatGroupDetailState() = default;

// The first value that holds a conversation fixes which group the page shows. Later ones still
// replace the model property but leave both ids alone, so running actions keep their target.
void ChatGroupDetailState::setModel(const QVariant &model)
{
    m_model = model;
    emit modelChanged();
    if (!m_infoId.isEmpty() || !model.canConvert<ConversationModel>()) return;
    const auto conversation = model.value<ConversationModel>();
    m_recordId = conversation.objectId;
    m_infoId = conversation.info.objectId;
    // QML may set the property before the item is complete, when the store is not yet known;
    // componentComplete() starts the load in that case.
    if (isComponentComplete()) QCoro::connect(loadConversationDetail(), this, [] {});
    refresh();
}

// Finds the shared state and subscribes to it. Each part may be missing, and the getters then
// answer empty values.
void ChatGroupDetailState::componentComplete()
{
    QQuickItem::componentComplete();
    AppProviders *providers = AppProviders::of(this);
    if (providers) {
        m_chat = providers->chat();
        m_contacts = providers->contacts();
        m_auth = providers->auth();
    }
    // Brings the outcome of invitations, removals and switches onto the page, so these actions
    // need no refresh of their own.
    if (m_chat) connect(m_chat, &ChatProvider::changed, this, &ChatGroupDetailState::refresh);
    if (m_contacts) connect(m_contacts, &ContactProvider::changed, this, &ChatGroupDetailState::refresh);
    if (m_auth) connect(m_auth, &AuthProvider::changed, this, &ChatGroupDetailState::refresh);
    // The other half of the check in setModel(): the ids came first, so the load starts here.
    if (!m_infoId.isEmpty()) QCoro::connect(loadConversationDetail(), this, [] {});
    refresh();
}

// Returns a copy, which a coroutine can keep across a wait even if the store changes its list.
// None while the store does not hold the group.
std::optional<ConversationModel> ChatGroupDetailState::conversation() const
{
    if (!m_chat || m_infoId.isEmpty()) return std::nullopt;
    for (const ConversationModel &conversation : m_chat->conversations())
        if (conversation.info.objectId == m_infoId) return conversation;
    return std::nullopt;
}

QList<UserModel> ChatGroupDetailState::members() const
{
    return m_chat && !m_infoId.isEmpty() ? m_chat->membersOf(m_infoId) : QList<UserModel>();
}

// Empty when nobody is signed in; the callers that compare ids have to rule that out.
QString ChatGroupDetailState::currentUserId() const
{
    return m_auth && m_auth->currentUser() ? m_auth->currentUser()->objectId : QString();
}

// The name the user gave a contact goes before the nickname the member chose.
QString ChatGroupDetailState::displayNameOf(const UserModel &user) const
{
    if (m_contacts) {
        const std::optional<ContactModel> contact = m_contacts->getContact(user.objectId);
        if (contact && !contact->remarkName.isEmpty()) return contact->remarkName;
    }
    return user.nickname;
}

QString ChatGroupDetailState::title() const
{
    qsizetype count = members().size();
    // Until the member list is there, the ids in the group's info give the number: 12 ids and no
    // loaded members show 群聊详情(12). Without either it is 0.
    if (count == 0) {
        const std::optional<ConversationModel> held = conversation();
        count = held ? held->info.members.size() : 0;
    }
    return u"群聊详情(%1)"_s.arg(count);
}

bool ChatGroupDetailState::isLeader() const
{
    const std::optional<ConversationModel> held = conversation();
    const QString me = currentUserId();
    // Both sides must be known: a group without a leader, or no signed-in user, gives false.
    return held && held->info.leader && !me.isEmpty() && *held->info.leader == me;
}

// Decides whether the grid gets its remove cell.
bool ChatGroupDetailState::isAdminOrLeader() const
{
    if (isLeader()) return true;
    const std::optional<ConversationModel> held = conversation();
    const QString me = currentUserId();
    return held && !me.isEmpty() && held->info.admins.contains(me);
}

QString ChatGroupDetailState::moreButtonText() const
{
    // Gives the number of all members, not of the hidden ones: a folded group of 30 shows 查看更多
    // (30).
    return m_expanded ? u"收起"_s : u"查看更多 (%1)"_s.arg(members().size());
}

// The name in the shared info, as opposed to remarkName().
QString ChatGroupDetailState::groupName() const
{
    const std::optional<ConversationModel> held = conversation();
    return held ? held->info.name.value_or(QString()) : QString();
}

QString ChatGroupDetailState::remarkName() const
{
    const std::optional<ConversationModel> held = conversation();
    // The record's own name field holds the user's private name for the group; the group's real
    // name is in info.
    return held ? held->name.value_or(QString()) : QString();
}

QString ChatGroupDetailState::noticeText() const
{
    const std::optional<ConversationModel> held = conversation();
    return held && held->info.notice ? held->info.notice->text : QString();
}

QString ChatGroupDetailState::memo() const
{
    const std::optional<ConversationModel> held = conversation();
    // The memo is stored under remark, which is not the remark name.
    return held ? held->remark.value_or(QString()) : QString();
}

QString ChatGroupDetailState::nickname() const
{
    const std::optional<ConversationModel> held = conversation();
    return held ? held->nickname.value_or(QString()) : QString();
}

bool ChatGroupDetailState::isMute() const
{
    const std::optional<ConversationModel> held = conversation();
    return held && held->isMute;
}

bool ChatGroupDetailState::isTop() const
{
    const std::optional<ConversationModel> held = conversation();
    return held && held->isTop;
}

bool ChatGroupDetailState::isShowNickname() const
{
    const std::optional<ConversationModel> held = conversation();
    return held && held->isShowNickname;
}

// The user's own name for the group comes first, then the group's name, then a general word.
QString ChatGroupDetailState::getName() const
{
    const QString own = remarkName();
    if (!own.isEmpty()) return own;
    const QString group = groupName();
    return group.isEmpty() ? u"群聊"_s : group;
}

// Info id "g1" and a record with userId "u1" give a text ending in "g1:u1"; while the store lacks
// the group, it ends with the colon.
QString ChatGroupDetailState::qrData() const
{
    const std::optional<ConversationModel> held = conversation();
    return u"brevant:group:"_s + m_infoId + u":"_s + (held ? held->userId : QString());
}

// Rebuilds all cells from the present state, so it can be called after any change. Roles, names
// and the folded state are read anew each time.
void ChatGroupDetailState::refresh()
{
    const QList<UserModel> all = members();
    // A group of exactly kFoldedMemberCount members is shown whole; folding starts with one more.
    const bool folded = all.size() > kFoldedMemberCount && !m_expanded;
    const qsizetype shown = folded ? kFoldedMemberCount : all.size();
    const QString me = currentUserId();
    QList<GroupMemberGridModel::Cell> cells;
    // Room for the add cell and the remove cell after the members.
    cells.reserve(shown + 2);
    for (qsizetype i = 0; i < shown; ++i) {
        const UserModel &user = all.at(i);
        // The last argument marks the user's own cell, and no cell while the user is unknown.
        cells.append(GroupMemberGridModel::memberCell(user.objectId, displayNameOf(user), user.avatar,
                                                      !me.isEmpty() && user.objectId == me));
    }
    cells.append(GroupMemberGridModel::addCell());
    if (isAdminOrLeader()) cells.append(GroupMemberGridModel::removeCell());
    // Filled before the signal, so bindings that react to it find the new cells.
    m_memberGrid->setCells(cells);
    emit changed();
}

void ChatGroupDetailState::showError(const QString &text)
{
    // Includes the check whether the page is shown, so callers only have to make sure that the
    // object still exists.
    if (isShown()) ThemeExtensions::instance().showErrorSnackBar(this, text);
}

void ChatGroupDetailState::showSuccess(const QString &text)
{
    if (isShown()) ThemeExtensions::instance().showSnackBar(this, text);
}

// Fetches the group's details while the loading flag is set. A failure is only logged: the page
// goes on showing what the store holds.
QCoro::Task<> ChatGroupDetailState::loadConversationDetail()
{
    const QPointer self(this);
    const QPointer chat = m_chat;
    if (!chat || m_recordId.isEmpty() || m_infoId.isEmpty()) co_return;
    // A copy, so the request does not depend on the page's member while it runs.
    const QString infoId = m_infoId;
    Logger::info(u"加载群聊详情: recordId="_s + m_recordId + u", infoId="_s + infoId, kTag);
    m_loading = true;
    emit changed();
    try {
        auto fetch = chat->getConversationDetail(infoId);
        const std::optional<ConversationModel> detail = co_await fetch;
        // The answer is only counted for the log; the page reads its values from the store again.
        Logger::info(u"群聊详情成员数: %1"_s.arg(detail ? detail->info.members.size() : 0), kTag);
        if (self && isShown()) refresh();
    } catch (const std::exception &error) {
        Logger::error(u"加载群聊详情失败: "_s + errorText(error), kTag);
    }
    // Reached after success and failure alike, so an error does not leave a shown page loading.
    if (!self || !isShown()) co_return;
    m_loading = false;
    emit changed();
}

void ChatGroupDetailState::toggleExpanded()
{
    m_expanded = !m_expanded;
    // The cells depend on the folded state and have to be built again.
    refresh();
}

void ChatGroupDetailState::openMember(const QString &userId)
{
    // The user's own cell opens nothing.
    if (userId.isEmpty() || userId == currentUserId()) return;
    const QList<UserModel> all = members();
    const auto member =
        std::find_if(all.cbegin(), all.cend(), [&userId](const UserModel &user) { return user.objectId == userId; });
    if (member == all.cend()) return;
    std::optional<ContactModel> contact = m_contacts ? m_contacts->getContact(userId) : std::nullopt;
    // The contact page takes a contact, so a member who is not among the user's contacts is
    // wrapped in one made for this purpose.
    if (!contact) contact = standAloneContact(*member);
    openRoute(AppRoutes::contactDetail(), QVariant::fromValue(*contact), this);
}

void ChatGroupDetailState::addMembers()
{
    QCoro::connect(handleAddMembers(), this, [] {});
}

// Offers the user's contacts with the present members already selected, then invites those that
// were newly chosen.
QCoro::Task<> ChatGroupDetailState::handleAddMembers()
{
    const QPointer self(this);
    const std::optional<ConversationModel> held = conversation();
    if (!held) co_return;
    const QString infoId = m_infoId;
    const QString me = currentUserId();
    QStringList existing = held->info.members;
    // The user is left out here and among the candidates below, so the selection names nobody the
    // list lacks on that account.
    existing.removeAll(me);

    QVariantList candidates;
    QVariantMap remarkNames;
    if (m_contacts) {
        for (const ContactModel &contact : m_contacts->contacts()) {
            if (contact.user.objectId == me) continue;
            candidates.append(QVariant::fromValue(contact.user));
            // Passed separately, since the picker gets plain users, which do not carry the
            // contact's remark name.
            remarkNames.insert(contact.user.objectId, contact.remarkName);
        }
    }
    const QVariantMap properties{
        {u"members"_s, candidates},        {u"selectedIds"_s, existing},  {u"title"_s, u"选择成员"_s},
        {u"emptyText"_s, u"暂无联系人"_s}, {u"confirmText"_s, u"确定"_s}, {u"remarkNames"_s, remarkNames},
    };
    auto pick = CustomNavigator::of().push(QVariant(kMemberSelectPage), properties);
    const QVariant picked = co_await pick;
    // The user may have left in the meantime; then nobody is invited.
    if (!self || !isShown()) co_return;

    // Only new ids go to the server, each once: with a and b in the group, a choice of a, b, c and
    // c again invites c. Deselecting a member removes nobody.
    QStringList added;
    for (const UserModel &user : QmlUserList::fromQml(picked))
        if (!existing.contains(user.objectId) && !added.contains(user.objectId)) added.append(user.objectId);
    if (added.isEmpty()) co_return;

    const QPointer chat = m_chat;
    if (!chat) co_return;
    try {
        auto invite = chat->inviteToGroup(infoId, added);
        co_await invite;
        // The new members are not added here; they appear when the store reports its change.
        if (self) showSuccess(u"添加成员成功"_s);
    } catch (const std::exception &error) {
        if (self) showError(u"添加成员失败: "_s + errorText(error));
    }
}

void ChatGroupDetailState::removeMembers()
{
    QCoro::connect(handleRemoveMember(), this, [] {});
}

// Builds the list of those the user may remove, lets the user pick, then sends all picked ids in
// one request.
QCoro::Task<> ChatGroupDetailState::handleRemoveMember()
{
    const QPointer self(this);
    const std::optional<ConversationModel> held = conversation();
    if (!held) co_return;
    const QString infoId = m_infoId;
    const QString me = currentUserId();
    // With leader L, administrators A and B and plain member P, L is offered A, B and P, while A
    // is offered only P.
    const bool leader = isLeader();
    QVariantList candidates;
    for (const UserModel &user : members()) {
        if (user.objectId == me) continue;
        // An administrator removes plain members only.
        if (!leader && (held->info.leader == user.objectId || held->info.admins.contains(user.objectId))) continue;
        candidates.append(QVariant::fromValue(user));
    }
    if (candidates.isEmpty()) {
        // A plain notice, shown instead of an empty picker.
        showSuccess(u"暂无成员可移除"_s);
        co_return;
    }

    auto pick = CustomNavigator::of().push(QVariant(RemoveGroupMemberModel::pageUrl()), {{u"members"_s, candidates}});
    const QVariant picked = co_await pick;
    if (!self || !isShown()) co_return;
    // The picker answers with ids. Leaving it without an answer gives an empty list, and no
    // request is sent.
    const QStringList ids = picked.toStringList();
    if (ids.isEmpty()) co_return;

    const QPointer chat = m_chat;
    if (!chat) co_return;
    try {
        auto remove = chat->removeFromGroup(infoId, ids);
        co_await remove;
        if (self) showSuccess(u"移除成员成功"_s);
    } catch (const std::exception &error) {
        if (self) showError(u"移除成员失败: "_s + errorText(error));
    }
}

void ChatGroupDetailState::editField(const QString &field)
{
    QCoro::connect(handleEditField(field), this, [] {});
}

// Opens the shared text editor for one field and hands it a function that saves. Saving thus
// happens while the editor is still open, and the editor can react to a refusal. The key is taken
// by value because the coroutine outlives the call from QML.
QCoro::Task<> ChatGroupDetailState::handleEditField(QString field)
{
    const QPointer self(this);
    const std::optional<EditedField> edited = editedField(field);
    QQmlEngine *engine = qmlEngine(this);
    // Without an engine the save function could not be made.
    if (!edited || !engine) co_return;
    // The editor starts with the store's present value; a field that is not set starts empty.
    QString value;
    if (field == "name"_L1) value = groupName();
    if (field == "remarkName"_L1) value = remarkName();
    if (field == "notice"_L1) value = noticeText();
    if (field == "memo"_L1) value = memo();
    if (field == "nickname"_L1) value = nickname();

    // The editor awaits what the save answers: a promise of the store's bool.
    QJSValue makeSaver =
        engine->evaluate(u"(function (state, field) { return function (text) { return new Promise(function (resolve) { "
                         "state.saveEditedField(field, text, resolve); }); }; })"_s);
    // Binds this page and the key, so the editor only has to call the result with the text. The
    // promise it gets back is settled through saveEditedField().
    const QJSValue saver = makeSaver.call({engine->newQObject(this), field});
    const QVariantMap arguments{
        {u"title"_s, edited->title},       {u"initialValue"_s, value},
        {u"hintText"_s, edited->hintText}, {u"maxLength"_s, edited->maxLength},
        {u"maxLines"_s, edited->maxLines}, {u"onValueSaved"_s, QVariant::fromValue(saver)},
    };
    auto editor = CustomNavigator::of().pushNamed(AppRoutes::editText(), arguments);
    const QVariant saved = co_await editor;
    // Anything but true, such as leaving the editor without saving, changes nothing here.
    if (self && isShown() && saved.toBool()) refresh();
}

// The bridge between the editor's promise and the store: resolve is called with true or false once
// the outcome is known.
void ChatGroupDetailState::saveEditedField(const QString &field, const QString &text, const QJSValue &resolve)
{
    // A copy for the callback, since the reference is valid only during this call and the answer
    // comes later.
    const QJSValue answer = resolve;
    if (!m_chat) {
        // Settles the promise at once; otherwise the editor would wait for an answer that cannot
        // come.
        answer.call({false});
        return;
    }
    // The answer goes to the editor also when this page has closed meanwhile.
    QCoro::connect(saveField(field, text), m_chat.data(), [answer](bool accepted) { answer.call({accepted}); });
}

// Translates the page's key into the name the store uses and picks the record or the shared info
// as target. It reads the members before the first wait and works with copies after that.
QCoro::Task<bool> ChatGroupDetailState::saveField(QString field, QString text)
{
    const QPointer chat = m_chat;
    if (!chat) co_return false;
    const QString recordId = m_recordId;
    // A text of blanks only is saved as an empty one.
    const QString trimmed = text.trimmed();
    // Each field names the record setting, or the shared info's, it writes.
    bool intoInfo = false;
    QJsonObject settings;
    if (field == "name"_L1) {
        intoInfo = true;
        settings.insert(u"name"_s, trimmed);
    } else if (field == "remarkName"_L1) {
        // The same key as for the group's name, but written to the user's record: "name" renames
        // the group, "remarkName" only what this user sees.
        settings.insert(u"name"_s, trimmed);
    } else if (field == "notice"_L1) {
        intoInfo = true;
        // Every save is a new notice, also of the same text: members see it again.
        settings.insert(u"notice"_s, QJsonObject{{u"objectId"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                 {u"text"_s, trimmed}});
    } else if (field == "memo"_L1) {
        settings.insert(u"remark"_s, trimmed);
    } else if (field == "nickname"_L1) {
        settings.insert(u"nickname"_s, trimmed);
    } else {
        // An unknown key is refused before a request is made.
        co_return false;
    }
    bool accepted = false;
    if (intoInfo) {
        auto update = chat->updateConversationInfoSetting(recordId, settings);
        accepted = co_await update;
    } else {
        // Both calls take the record id, also the one above that changes the shared info.
        auto update = chat->updateConversationSetting(recordId, settings);
        accepted = co_await update;
    }
    co_return accepted;
}

void ChatGroupDetailState::openQrCode()
{
    const std::optional<ConversationModel> held = conversation();
    if (!held) return;
    // The title and subtitle make the general QR code page one for groups. A group without an
    // avatar passes an empty value.
    const QVariantMap arguments{
        {u"title"_s, u"群二维码"_s},
        {u"qrData"_s, qrData()},
        {u"name"_s, getName()},
        {u"id"_s, m_infoId},
        {u"avatar"_s, held->info.avatar ? QVariant(*held->info.avatar) : QVariant()},
        {u"subtitle"_s, u"扫码加入群聊"_s},
        {u"isShowId"_s, false},
    };
    openRoute(AppRoutes::qrCodeDisplay(), arguments, this);
}

void ChatGroupDetailState::openGroupManage()
{
    const std::optional<ConversationModel> held = conversation();
    // Passes the conversation as the store holds it now, not the model the page was opened with.
    if (held) openRoute(AppRoutes::groupManage(), QVariant::fromValue(*held), this);
}

void ChatGroupDetailState::openReport()
{
    const QVariantMap arguments{
        {u"targetType"_s, u"conversation"_s},
        {u"targetId"_s, m_infoId},
        {u"targetName"_s, groupName()},
    };
    openRoute(AppRoutes::report(), arguments, this);
}

void ChatGroupDetailState::setMute(bool value)
{
    // The switch shows the store's value, which changes once the server took it.
    if (m_chat) QCoro::connect(m_chat->setConversationMute(m_recordId, value), m_chat.data(), [](bool) {});
}

void ChatGroupDetailState::setTop(bool value)
{
    if (m_chat) QCoro::connect(m_chat->setConversationTop(m_recordId, value), m_chat.data(), [](bool) {});
}

void ChatGroupDetailState::setShowNickname(bool value)
{
    if (!m_chat) return;
    QCoro::connect(m_chat->updateConversationSetting(m_recordId, QJsonObject{{u"isShowNickname"_s, value}}),
                   m_chat.data(), [](bool) {});
}

void ChatGroupDetailState::clearHistory()
{
    QCoro::connect(showClearHistoryDialog(), this, [] {});
}

QCoro::Task<> ChatGroupDetailState::showClearHistoryDialog()
{
    const QPointer self(this);
    const ConfirmDialogOptions options = destructiveConfirm();
    auto ask = DialogUtils::showConfirm(this, u"清空聊天记录"_s, u"确定要清空聊天记录吗？此操作不可恢复。"_s, options);
    const std::optional<bool> confirmed = co_await ask;
    if (!self || confirmed != true) co_return;
    const QPointer chat = m_chat;
    if (!chat) co_return;
    const QString infoId = m_infoId;
    try {
        auto clear = chat->clearConversation(m_recordId);
        co_await clear;
        if (chat) chat->clearMessages(infoId);
        if (self && isShown()) ThemeExtensions::instance().showSuccessSnackBar(this, u"清空聊天记录成功"_s);
    } catch (const std::exception &error) {
        Logger::error(u"清空聊天记录失败: "_s + errorText(error), kTag);
        if (self) showError(u"清空聊天记录失败: "_s + errorText(error));
    }
}

void ChatGroupDetailState::leaveGroup()
{
    QCoro::connect(showExitGroupDialog(), this, [] {});
}

QCoro::Task<> ChatGroupDetailState::showExitGroupDialog()
{
    const QPointer self(this);
    const ConfirmDialogOptions options = destructiveConfirm();
    auto ask = DialogUtils::showConfirm(this, u"退出群聊"_s, u"确定要退出该群聊吗？"_s, options);
    const std::optional<bool> confirmed = co_await ask;
    if (!self || confirmed != true) co_return;
    const QString me = currentUserId();
    if (me.isEmpty()) {
        showError(u"退出群聊失败，未获取到当前用户信息"_s);
        co_return;
    }
    const QPointer chat = m_chat;
    if (!chat) co_return;
    try {
        auto leave = chat->removeFromGroup(m_infoId, {me});
        co_await leave;
    } catch (const std::exception &error) {
        // Refused (the server's reason) or failed: the user is still a member.
        Logger::error(u"退出群聊失败: "_s + errorText(error), kTag);
        if (self) showError(u"退出群聊失败: "_s + errorText(error));
        co_return;
    }
    if (self && isShown()) CustomNavigator::of().pop();
}
