/*
 * Runs the tag picker around two lists: a copy of the catalogue, shown as chips, and the
 * selection. choose pushes the page and waits for its result, which complete supplies by popping
 * with the selection. Changes to the selection go through setSelected, which updates the model and
 * signals QML. A new tag joins both lists first and is saved afterwards.
 */
#include "features/contacts/tag_select_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "features/auth/auth_provider.h"
#include "features/contacts/tag_catalogue.h"
#include "features/contacts/tag_name_list_model.h"
#include "features/contacts/tag_rules.h"
#include "shared/utils/dialog_utils.h"

#include <QJSValue>

using namespace Qt::StringLiterals;

TagSelectController::TagSelectController(QQuickItem *parent)
    : QQuickItem(parent)
    , m_model(new TagNameListModel(this))
{
}

TagSelectController::~TagSelectController() = default;

QUrl TagSelectController::pageUrl()
{
    return QUrl(u"qrc:/Brevant/features/contacts/TagSelectPage.qml"_s);
}

QCoro::Task<std::optional<QStringList>> TagSelectController::choose(std::optional<QStringList> initialTags)
{
    QVariantMap properties;
    // Without a list the property is left out altogether, and the selection starts empty.
    if (initialTags) properties.insert(u"initialTags"_s, *initialTags);
    auto push = CustomNavigator::of().push(QVariant(pageUrl()), properties);
    const QVariant result = co_await push;
    // Confirming with nothing selected returns a valid variant holding an empty list, so it stays
    // distinct from leaving without a choice.
    if (!result.isValid() || result.isNull()) co_return std::nullopt;
    co_return result.toStringList();
}

void TagSelectController::setInitialTags(const QVariant &tags)
{
    // QML can pass a JavaScript array wrapped in a QJSValue; it is unwrapped here so that
    // toStringList can read its entries.
    m_initialTags = tags.canConvert<QJSValue>() ? tags.value<QJSValue>().toVariant() : tags;
    // The selection starts from what the page was opened with; later changes are not a new start.
    if (!m_opened) setSelected(m_initialTags.toStringList());
    emit initialTagsChanged();
}

void TagSelectController::componentComplete()
{
    QQuickItem::componentComplete();
    // From here on a change of initialTags only updates the property, and the user's taps are
    // kept.
    m_opened = true;
    AppProviders *providers = AppProviders::of(this);
    m_auth = providers ? providers->auth() : nullptr;
    m_catalogue = TagCatalogue::of(m_auth);
    m_model->setNames(m_catalogue);
    m_model->setSelected(m_selected);
}

void TagSelectController::setSelected(const QStringList &selected)
{
    // An equal list ends here, so selectedTagsChanged tells of real changes only. Order counts: A,
    // B and B, A are different selections.
    if (m_selected == selected) return;
    m_selected = selected;
    m_model->setSelected(m_selected);
    emit selectedTagsChanged();
}

void TagSelectController::toggleTag(const QString &name)
{
    // A tag taken out and tapped again goes to the end: from A, B, two taps on A give B, A.
    setSelected(TagRules::toggled(m_selected, name));
}

void TagSelectController::addNewTag()
{
    QCoro::connect(askNewTag(), this, [] {});
}

QCoro::Task<> TagSelectController::askNewTag()
{
    // Kept in the coroutine's frame, so the page and its session can be checked after the dialog,
    // when this object may be gone.
    const QPointer self(this);
    const QString session = TagCatalogue::sessionOf(m_auth);
    auto dialog = DialogUtils::showInput(this, u"添加标签"_s, u"请输入标签名称"_s);
    const std::optional<QString> name = co_await dialog;
    // This page's catalogue is not the next user's to save.
    if (!self || TagCatalogue::sessionOf(m_auth) != session) co_return;
    // An existing name is not selected this way either.
    if (!TagRules::acceptsNew(m_catalogue, name)) co_return;
    // The copy, the chips and the selection change before the save begins, so the new tag shows at
    // once, already selected, without waiting for the result.
    m_catalogue.append(*name);
    m_model->setNames(m_catalogue);
    setSelected(m_selected + QStringList{*name});
    // Saved silently: a refusal leaves the name in this page's copy and in
    // the selection, and the stored catalogue without it.
    auto saving = TagCatalogue::save(m_auth, m_catalogue);
    // Nothing after this wait touches the page, so it may close while the save is running and no
    // further check of self is needed.
    co_await saving;
}

void TagSelectController::manageTags()
{
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::tagManagement()), this, [](const QVariant &) {});
}

void TagSelectController::complete()
{
    // The selection is popped even when it is empty, which choose hands on as an empty list.
    CustomNavigator::of().pop(QVariant(m_selected));
}
