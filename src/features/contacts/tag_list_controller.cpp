/*
 * Feeds the tag overview. refresh counts the store's contacts for each overview name and hands the
 * finished rows to the model; it runs once as the component completes and again on each change
 * signal of the contact store or the auth provider. Both taps push a page and ignore what it
 * returns.
 */
#include "features/contacts/tag_list_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "features/auth/auth_provider.h"
#include "features/contacts/contact_provider.h"
#include "features/contacts/tag_catalogue.h"
#include "features/contacts/tag_contact_list_controller.h"
#include "features/contacts/tag_list_model.h"
#include "features/contacts/tag_rules.h"

TagListController::TagListController(QQuickItem *parent)
    : QQuickItem(parent)
    , m_model(new TagListModel(this))
{
}

TagListController::~TagListController() = default;

void TagListController::editTags()
{
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::tagManagement()), this, [](const QVariant &) {});
}

void TagListController::open(const QString &name)
{
    QCoro::connect(TagContactListController::push(name), this, [](const QVariant &) {});
}

void TagListController::refresh()
{
    // Without a contact store the list is empty, so the names still show, each with count 0.
    const QList<ContactModel> contacts = m_contacts ? m_contacts->contacts() : QList<ContactModel>();
    QList<TagListModel::Row> rows;
    for (const QString &name : TagRules::overviewNames(TagCatalogue::of(m_auth)))
        rows.append({name, TagRules::countOf(contacts, name)});
    m_model->setRows(rows);
}

void TagListController::componentComplete()
{
    QQuickItem::componentComplete();
    if (AppProviders *providers = AppProviders::of(this)) {
        m_contacts = providers->contacts();
        m_auth = providers->auth();
    }
    if (m_contacts) connect(m_contacts, &ContactProvider::changed, this, &TagListController::refresh);
    if (m_auth) connect(m_auth, &AuthProvider::changed, this, &TagListController::refresh);
    // Runs whether or not providers were found: the untagged row is there even then.
    refresh();
}
