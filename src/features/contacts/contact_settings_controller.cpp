/*
 * Backs the settings page of one contact: it shows the contact's details and carries edits,
 * blocking, sharing, reporting and deletion. Reads go through currentContact, which prefers the
 * store's copy to the one the page was opened with, and the store's change signal is passed on so
 * that they are read again. The store is found only in componentComplete; until then reads show
 * the argument and saves do nothing. The page can close while a request or dialog is pending, so
 * the coroutines hold a QPointer to it and check that before touching it again.
 */
#include "features/contacts/contact_settings_controller.h"

#include "core/models/message_content.h"
#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/contacts/contact_provider.h"
#include "features/contacts/phone_editor_controller.h"
#include "features/contacts/tag_select_controller.h"
#include "features/profile/value_saved_callback.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/dialog_utils.h"

#include <QColor>

using namespace Qt::StringLiterals;

namespace {
// Laid out as AARRGGBB: fully opaque, red 244, green 67, blue 54.
constexpr QRgb kContactSettingsDeleteRed = 0xFFF44336;
const QString kContactSettingsTag = u"ContactSettings"_s;
} // namespace

ContactSettingsController::ContactSettingsController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

ContactSettingsController::~ContactSettingsController() = default;

MessageModel ContactSettingsController::cardMessage(const UserModel &user, const QDateTime &at)
{
    MessageModel message;
    // The id comes from the time in milliseconds: one second after the epoch gives "temp_1000".
    // Two cards made in the same millisecond would share an id.
    message.objectId = u"temp_"_s + QString::number(at.toMSecsSinceEpoch());
    message.createdAt = IsoDateTime::fromDateTime(at);
    message.userId = QString();
    // The card carries the public profile only, as every card the chat sends:
    // the stored user record may hold the session's token and keys.
    message.content = UserCardContent{.user = user}.toJson();
    message.status = u"sending"_s;
    message.isRevoked = false;
    message.readCount = 0;
    return message;
}

// Matches by the contact's own id, not the user's. A held contact wins, so a remark changed in the
// store shows at once; when the store holds no match, as before its first load or after a
// deletion, the argument stands in. Without an argument there is no contact, whatever the store
// holds.
std::optional<ContactModel> ContactSettingsController::currentContact(const QList<ContactModel> &held,
                                                                      const std::optional<ContactModel> &argument)
{
    if (!argument) return std::nullopt;
    for (const ContactModel &contact : held)
        if (contact.objectId == argument->objectId) return contact;
    return argument;
}

void ContactSettingsController::setArgument(const QVariant &argument)
{
    m_argumentValue = argument;
    // A value of another type leaves the page without a contact: the texts are then empty and the
    // actions that need a contact return early.
    m_argument = argument.canConvert<ContactModel>() ? std::optional(argument.value<ContactModel>()) : std::nullopt;
    emit argumentChanged();
    emit changed();
}

std::optional<ContactModel> ContactSettingsController::currentContact() const
{
    return currentContact(m_contacts ? m_contacts->contacts() : QList<ContactModel>{}, m_argument);
}

QString ContactSettingsController::remarkName() const
{
    const auto contact = currentContact();
    return contact ? contact->remarkName : QString();
}

QString ContactSettingsController::phonesText() const
{
    const auto contact = currentContact();
    // Absent phones and an empty list both give an empty text; "138" and "139" give "138, 139".
    return contact && contact->phones ? contact->phones->join(u", "_s) : QString();
}

QString ContactSettingsController::tagsText() const
{
    const auto contact = currentContact();
    return contact && contact->tags ? contact->tags->join(u", "_s) : QString();
}

QString ContactSettingsController::memo() const
{
    const auto contact = currentContact();
    return contact ? contact->memo : QString();
}

bool ContactSettingsController::isBlocked() const
{
    const auto contact = currentContact();
    return contact && contact->isBlocked;
}

void ContactSettingsController::_showSnackBar(const QString &text, bool isError)
{
    if (!isShown()) return;
    if (isError)
        ThemeExtensions::instance().showErrorSnackBar(this, text);
    else
        ThemeExtensions::instance().showSuccessSnackBar(this, text);
}

void ContactSettingsController::openTextEditor(const QString &title, const QString &initialValue,
                                               const QString &hintText, int maxLength, int maxLines, bool memo)
{
    const QPointer self(this);
    // The lambda is no coroutine itself: it hands its captures to the static runSave, whose
    // by-value parameters live in the coroutine's own frame. The save thus depends neither on the
    // callback object nor on the page staying alive.
    const ValueSavedCallback onSaved(
        [self, memo](QVariant value) { return ContactSettingsController::runSave(self, memo, value.toString()); });
    const QVariantMap arguments{
        {u"title"_s, title},       {u"initialValue"_s, initialValue},
        {u"hintText"_s, hintText}, {u"maxLength"_s, maxLength},
        {u"maxLines"_s, maxLines}, {u"onValueSaved"_s, QVariant::fromValue(onSaved)},
    };
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::editText(), arguments), this, [](const QVariant &) {});
}

void ContactSettingsController::editRemark()
{
    // The editor starts from the name the page was opened with, not from a later save.
    openTextEditor(u"备注名"_s, m_argument ? m_argument->remarkName : QString(), u"请输入备注名"_s, 50, 1, false);
}

// Unlike the remark name, the memo starts from the current contact, so reopening the editor shows
// what was saved last.
void ContactSettingsController::editMemo()
{
    openTextEditor(u"备忘"_s, memo(), u"请输入备忘信息"_s, 500, 5, true);
}

QCoro::Task<bool> ContactSettingsController::runSave(QPointer<ContactSettingsController> page, bool memo, QString text)
{
    // A page that closed meanwhile saves nothing.
    if (!page) co_return false;
    auto save = memo ? page->saveMemo(text) : page->saveRemark(text);
    co_return co_await save;
}

QCoro::Task<bool> ContactSettingsController::saveRemark(QString text)
{
    auto save = saveNote({.remarkName = text});
    co_return co_await save;
}

QCoro::Task<bool> ContactSettingsController::saveMemo(QString text)
{
    auto save = saveNote({.memo = text});
    co_return co_await save;
}

// `remark` carries just the field being edited; setRemark leaves those not given as they are, so
// saving a memo cannot wipe the remark name.
QCoro::Task<bool> ContactSettingsController::saveNote(ContactRemark remark)
{
    if (!isShown() || !m_contacts) co_return false;
    const QPointer self(this);
    auto update = m_contacts->setRemark(userId(), remark);
    const bool saved = co_await update;
    // `self` is tested first, since isShown() on a destroyed page would be invalid. A page that
    // closed skips the refresh, but the caller still learns that the save succeeded.
    if (saved && self && self->isShown()) {
        auto refresh = _refreshContacts();
        co_await refresh;
    }
    co_return saved;
}

QCoro::Task<> ContactSettingsController::_refreshContacts()
{
    if (!isShown() || !m_contacts) co_return;
    // A local guarded pointer, so that nothing after the wait reads a member of a page that may be
    // gone.
    const QPointer contacts = m_contacts;
    try {
        auto load = contacts->loadAllContacts();
        co_await load;
    } catch (const std::exception &error) {
        // The change is held already; the next sync brings the rest.
        Logger::warning(u"刷新联系人失败: "_s + errorText(error), kContactSettingsTag);
    }
}

void ContactSettingsController::editPhone()
{
    const auto contact = currentContact();
    if (!contact) return;
    QCoro::connect(PhoneEditorController::open(contact->user.objectId, contact->phones), this, [](bool) {});
}

void ContactSettingsController::editTags()
{
    QCoro::connect(chooseTags(), this, [] {});
}

QCoro::Task<> ContactSettingsController::chooseTags()
{
    const auto contact = currentContact();
    if (!contact) co_return;
    const QPointer self(this);
    auto picker = TagSelectController::choose(contact->tags);
    const std::optional<QStringList> chosen = co_await picker;
    // No value means nothing was chosen and ends here. An empty list is a value: it is sent and
    // clears the contact's tags.
    if (!chosen || !self || !isShown() || !m_contacts) co_return;
    // Sent also when it equals the present tags: the user confirmed this list.
    auto update = m_contacts->setRemark(userId(), {.tags = *chosen});
    const bool saved = co_await update;
    if (!saved || !self || !isShown()) co_return;
    auto refresh = _refreshContacts();
    co_await refresh;
}

void ContactSettingsController::shareContact()
{
    if (!m_argument) return;
    // The card is built from the user the page was opened with, not from the store's present copy.
    const QVariantMap arguments{{u"message"_s, QVariant::fromValue(cardMessage(m_argument->user, now()))}};
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::forwardSelection(), arguments), this,
                   [](const QVariant &) {});
}

void ContactSettingsController::openReport()
{
    const auto contact = currentContact();
    if (!contact) return;
    const QVariantMap arguments{
        {u"targetType"_s, u"user"_s},
        {u"targetId"_s, userId()},
        {u"targetName"_s, contact->remarkName.isEmpty() ? contact->user.nickname : contact->remarkName},
    };
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::report(), arguments), this, [](const QVariant &) {});
}

// Starts the request without waiting for it; setBlocked tells the outcome later.
void ContactSettingsController::changeBlock(bool blocked)
{
    QCoro::connect(setBlocked(blocked), this, [] {});
    // The switch shows the store's value until the store changes it.
    emit changed();
}

QCoro::Task<> ContactSettingsController::setBlocked(bool blocked)
{
    if (!m_contacts) co_return;
    const QPointer self(this);
    auto change = blocked ? m_contacts->blockUser(userId()) : m_contacts->unblockUser(userId());
    const bool done = co_await change;
    if (!self || !isShown()) co_return;
    if (done)
        _showSnackBar(blocked ? u"已加入黑名单"_s : u"已移出黑名单"_s);
    else
        _showSnackBar(u"操作失败"_s, true);
    // Needed after a refusal above all: the store then changed nothing, so this makes the switch
    // read the unchanged value again.
    emit changed();
}

void ContactSettingsController::deleteContact()
{
    QCoro::connect(confirmAndDelete(), this, [] {});
}

QCoro::Task<> ContactSettingsController::confirmAndDelete()
{
    const QPointer self(this);
    const ConfirmDialogOptions options{.confirmText = u"删除"_s,
                                       .confirmTextColor = QColor::fromRgba(kContactSettingsDeleteRed)};
    auto dialog = DialogUtils::showConfirm(this, u"删除联系人"_s, u"确定要删除该联系人吗？"_s, options);
    const std::optional<bool> confirmed = co_await dialog;
    // `confirmed` has three states: true goes on, while false and a dialog that gave no answer
    // both stop here. The page and the store are checked again because either may have gone while
    // the dialog was open.
    if (confirmed != true || !self || !isShown() || !m_contacts) co_return;
    auto remove = m_contacts->deleteContact(userId());
    const bool deleted = co_await remove;
    // Also guards the pop below: once the user has left this page, popping would close a different
    // one.
    if (!self || !isShown()) co_return;
    if (!deleted) {
        _showSnackBar(u"删除失败"_s, true);
        co_return;
    }
    CustomNavigator::of().pop();
    Logger::info(u"删除联系人"_s, kContactSettingsTag);
}

void ContactSettingsController::componentComplete()
{
    // The base class has to complete first, as QQuickItem requires of overrides.
    QQuickItem::componentComplete();
    // Looked up here and not in the constructor, where the item does not yet have its place in the
    // view tree.
    if (AppProviders *providers = AppProviders::of(this)) m_contacts = providers->contacts();
    if (m_contacts) connect(m_contacts, &ContactProvider::changed, this, &ContactSettingsController::changed);
    // Bindings evaluated before this point saw only the argument; this makes them read the store's
    // copy.
    emit changed();
}
