/*
 * Lists the contacts that TagRules::membersOf picks for one tag name. refresh() rebuilds the model
 * from the contact store when the tag changes, when the store announces a change and once on
 * completion. Opening a row finds its contact in the model by user id and passes it to the detail
 * route.
 */
#include "features/contacts/tag_contact_list_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "features/contacts/contact_provider.h"
#include "features/contacts/tag_contact_list_model.h"
#include "features/contacts/tag_rules.h"

using namespace Qt::StringLiterals;

TagContactListController::TagContactListController(QQuickItem *parent)
    : QQuickItem(parent)
    , m_model(new TagContactListModel(this))
{
}

TagContactListController::~TagContactListController() = default;

QUrl TagContactListController::pageUrl()
{
    return QUrl(u"qrc:/Brevant/features/contacts/TagContactListPage.qml"_s);
}

QCoro::Task<QVariant> TagContactListController::push(const QString &tagName)
{
    return CustomNavigator::of().push(QVariant(pageUrl()), {{u"tagName"_s, tagName}});
}

void TagContactListController::setTagName(const QString &tagName)
{
    if (m_tagName == tagName) return;
    m_tagName = tagName;
    // Runs before the signal, so its handlers see the new tag's members. Before completion there
    // is no store yet and the model stays empty.
    refresh();
    emit tagNameChanged();
}

void TagContactListController::open(const QString &userId)
{
    // A contact that a refresh has removed in the meantime is not found, and nothing opens.
    for (const ContactModel &contact : m_model->contacts()) {
        if (contact.user.objectId != userId) continue;
        QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::contactDetail(), QVariant::fromValue(contact)), this,
                       [](const QVariant &) {});
        return;
    }
}

void TagContactListController::refresh()
{
    m_model->setContacts(m_contacts ? TagRules::membersOf(m_contacts->contacts(), m_tagName) : QList<ContactModel>());
}

void TagContactListController::componentComplete()
{
    QQuickItem::componentComplete();
    AppProviders *providers = AppProviders::of(this);
    m_contacts = providers ? providers->contacts() : nullptr;
    if (m_contacts) connect(m_contacts, &ContactProvider::changed, this, &TagContactListController::refresh);
    // The connection reports later changes only, so contacts the store already holds are fetched
    // here.
    refresh();
}
