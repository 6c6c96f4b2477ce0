/*
 * Edits a working copy of a contact's phone list and hands it to the contact store only on save.
 * The phones property seeds that copy until componentComplete sets m_opened; from then on only
 * adding and removing change it. Both edits compute a new list in static helpers and pass it to
 * setWorking, which signals real changes alone. A successful save pops the page with true, which
 * open() turns into its own result.
 */
#include "features/contacts/phone_editor_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "features/contacts/contact_provider.h"

#include <QJSValue>

using namespace Qt::StringLiterals;

PhoneEditorController::PhoneEditorController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

PhoneEditorController::~PhoneEditorController() = default;

QUrl PhoneEditorController::pageUrl()
{
    return QUrl(u"qrc:/Brevant/features/contacts/PhoneEditorPage.qml"_s);
}

QCoro::Task<bool> PhoneEditorController::open(QString userId, std::optional<QStringList> phones)
{
    QVariantMap properties{{u"userId"_s, userId}};
    if (phones) properties.insert(u"phones"_s, *phones);
    auto push = CustomNavigator::of().push(QVariant(pageUrl()), properties);
    const QVariant result = co_await push;
    // Only a result equal to true counts as saved; an invalid QVariant compares unequal and gives
    // false.
    co_return result == QVariant(true);
}

std::optional<QStringList> PhoneEditorController::withPhoneAdded(const QStringList &list, const QString &entered)
{
    const QString number = entered.trimmed();
    // Only the ends are trimmed: " 123 " is refused when the list holds "123", while "12 3" counts
    // as another number.
    if (number.isEmpty() || list.contains(number)) return std::nullopt;
    return QStringList(list) << number;
}

QStringList PhoneEditorController::withPhoneRemoved(QStringList list, const QString &number)
{
    list.removeOne(number);
    return list;
}

void PhoneEditorController::setUserId(const QString &userId)
{
    if (m_userId == userId) return;
    m_userId = userId;
    emit userIdChanged();
}

void PhoneEditorController::setPhones(const QVariant &phones)
{
    // An array written in QML can arrive wrapped in a QJSValue, so it is unwrapped to a plain
    // variant first. An undefined value becomes an invalid variant, which reads as an empty list.
    m_phones = phones.canConvert<QJSValue>() ? phones.value<QJSValue>().toVariant() : phones;
    // The working copy is made once, as the page opens.
    if (!m_opened) setWorking(m_phones.toStringList());
    emit phonesChanged();
}

void PhoneEditorController::setText(const QString &text)
{
    if (m_text == text) return;
    m_text = text;
    emit textChanged();
}

void PhoneEditorController::setWorking(const QStringList &working)
{
    if (m_working == working) return;
    m_working = working;
    emit workingListChanged();
}

void PhoneEditorController::_addPhone()
{
    const std::optional<QStringList> added = withPhoneAdded(m_working, m_text);
    // A refused entry stays in the field for correction; the text is cleared only after the number
    // was added.
    if (!added) return;
    setWorking(*added);
    setText(QString());
}

void PhoneEditorController::_removePhone(const QString &number)
{
    setWorking(withPhoneRemoved(m_working, number));
}

void PhoneEditorController::save()
{
    QCoro::connect(_savePhones(), this, [] {});
}

QCoro::Task<> PhoneEditorController::_savePhones()
{
    if (!m_contacts) co_return;
    // The editor can be destroyed while the store is answering, so self is tested before any
    // member is used again.
    const QPointer self(this);
    auto update = m_contacts->setRemark(m_userId, {.phones = m_working});
    const bool saved = co_await update;
    // A refusal keeps the editor open with the edits; the store kept its text.
    if (saved && self && isShown()) CustomNavigator::of().pop(true);
}

void PhoneEditorController::componentComplete()
{
    QQuickItem::componentComplete();
    // From here on a change of phones updates the property but no longer overwrites the user's
    // edits.
    m_opened = true;
    if (AppProviders *providers = AppProviders::of(this)) m_contacts = providers->contacts();
}
