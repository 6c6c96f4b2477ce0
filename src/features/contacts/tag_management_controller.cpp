/*
 * Edits a working copy of the tag catalogue and saves it as a whole. Each edit builds a new list
 * and passes it through setTags, which keeps m_tags and the model in step. The dialogs and the
 * save are coroutines, so after each wait they check that the page still exists and that the
 * session is the one they began in. Only saveTags writes to the catalogue.
 */
#include "features/contacts/tag_management_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_route.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/app_providers.h"
#include "features/auth/auth_provider.h"
#include "features/contacts/tag_catalogue.h"
#include "features/contacts/tag_name_list_model.h"
#include "features/contacts/tag_rules.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/dialog_utils.h"

#include <QtQml/qqml.h>

using namespace Qt::StringLiterals;

TagManagementController::TagManagementController(QQuickItem *parent)
    : QQuickItem(parent)
    , m_model(new TagNameListModel(this))
{
}

TagManagementController::~TagManagementController() = default;

void TagManagementController::componentComplete()
{
    QQuickItem::componentComplete();
    AppProviders *providers = AppProviders::of(this);
    m_auth = providers ? providers->auth() : nullptr;
    // Read once, with no connection to later changes, so a catalogue saved elsewhere does not
    // overwrite the edits made here.
    setTags(TagCatalogue::of(m_auth));
}

void TagManagementController::setTags(const QStringList &tags, const QHash<QString, QString> &renamed)
{
    m_tags = tags;
    m_model->setNames(m_tags, renamed);
}

void TagManagementController::addNewTag()
{
    QCoro::connect(askNewTag(), this, [] {});
}

void TagManagementController::editTag(int index)
{
    QCoro::connect(askRename(index), this, [] {});
}

void TagManagementController::deleteTag(int index)
{
    QCoro::connect(askDelete(index), this, [] {});
}

QCoro::Task<> TagManagementController::askNewTag()
{
    // The page may be destroyed or the user may change while the dialog is open. Both locals live
    // in the coroutine's frame and outlast the wait, so the answer can be checked against the page
    // and session it was asked in.
    const QPointer self(this);
    const QString session = TagCatalogue::sessionOf(m_auth);
    auto dialog = DialogUtils::showInput(this, u"添加标签"_s, u"请输入标签名称"_s);
    const std::optional<QString> name = co_await dialog;
    // stillServes has to come first: m_tags belongs to the page and may be read only once self is
    // known to be alive.
    if (!stillServes(self, session) || !TagRules::acceptsNew(m_tags, name)) co_return;
    setTags(m_tags + QStringList{*name});
}

QCoro::Task<> TagManagementController::askRename(int index)
{
    // The index is used only before the wait, to read the name; after it the name stands for the
    // row.
    if (index < 0 || index >= m_tags.size()) co_return;
    const QPointer self(this);
    const QString session = TagCatalogue::sessionOf(m_auth);
    const QString current = m_tags.at(index);
    InputDialogOptions options;
    options.initialValue = current;
    auto dialog = DialogUtils::showInput(this, u"编辑标签"_s, u"请输入标签名称"_s, options);
    const std::optional<QString> name = co_await dialog;
    // The unchanged name is in the list too, so it is refused with the duplicates.
    if (!stillServes(self, session) || !TagRules::acceptsNew(m_tags, name)) co_return;
    // The row is found again by its name: the list may have changed under the dialog.
    const qsizetype at = m_tags.indexOf(current);
    // The tag was deleted or renamed while the dialog was open, so there is no row left to rename.
    if (at < 0) co_return;
    QStringList tags = m_tags;
    tags[at] = *name;
    // The map tells the model that the new name takes over the old one's row. Renaming B to D in
    // A, B, C gives A, D, C with the map B to D, one changed row instead of a removal and an
    // insertion.
    setTags(tags, {{current, *name}});
}

QCoro::Task<> TagManagementController::askDelete(int index)
{
    if (index < 0 || index >= m_tags.size()) co_return;
    const QPointer self(this);
    const QString session = TagCatalogue::sessionOf(m_auth);
    const QString current = m_tags.at(index);
    const ConfirmDialogOptions options{
        .cancelText = u"取消"_s, .confirmText = u"确定"_s, .confirmTextColor = QColor::fromRgba(kDeleteConfirmRed)};
    auto dialog = DialogUtils::showConfirm(this, u"删除标签"_s, u"确定要删除这个标签吗？"_s, options);
    const std::optional<bool> confirmed = co_await dialog;
    // The answer is optional: comparing with true refuses both an explicit false and an empty
    // answer.
    if (!stillServes(self, session) || confirmed != true) co_return;
    QStringList tags = m_tags;
    // Removed by name, since the index may point to another row after the wait. If the name has
    // already gone, removeOne returns false and nothing is redrawn.
    if (tags.removeOne(current)) setTags(tags);
}

void TagManagementController::moveTag(int from, int to)
{
    setTags(TagRules::reordered(m_tags, from, to));
}

void TagManagementController::dropTag(int from, qreal centreY, qreal rowHeight)
{
    // Both calls count positions in the list before the move, so the result of one fits the other
    // as it is.
    moveTag(from, TagRules::dropPosition(from, int(m_tags.size()), centreY, rowHeight));
}

void TagManagementController::save()
{
    QCoro::connect(saveTags(), this, [](bool) {});
}

QCoro::Task<bool> TagManagementController::saveTags()
{
    // One save at a time: the flag is set before the first wait, so a second call during it ends
    // here.
    if (m_saving) co_return false;
    const QPointer self(this);
    setSaving(true);
    if (!m_auth || !m_auth->currentUser()) {
        setSaving(false);
        co_return false;
    }
    const QString session = TagCatalogue::sessionOf(m_auth);
    // The list is fixed before the wait: what is sent is also what the page closes with.
    const QStringList tags = m_tags;
    bool saved = false;
    try {
        auto saving = TagCatalogue::save(m_auth, tags);
        saved = co_await saving;
    } catch (const std::exception &) {
        // An exception counts as a failed save. Left to escape, it would skip setSaving(false)
        // below and keep the page in its saving state.
        saved = false;
    }
    // Only the page's existence is checked first, because a living page must leave the saving
    // state even when the session has changed.
    if (!self) co_return saved;
    setSaving(false);
    // A sign-out meanwhile closed the page's session: nothing left to tell.
    if (!stillServes(self, session)) co_return saved;
    // pop names no page, so with another page on top it could close the wrong one. In that case no
    // message is shown either.
    if (!isTopPage()) co_return saved;
    if (saved) {
        ThemeExtensions::instance().showSuccessSnackBar(this, u"标签保存成功"_s);
        CustomNavigator::of().pop(QVariant(tags));
    } else {
        ThemeExtensions::instance().showErrorSnackBar(this, u"标签保存失败，请重试"_s);
    }
    co_return saved;
}

void TagManagementController::setSaving(bool saving)
{
    if (m_saving == saving) return;
    m_saving = saving;
    emit savingChanged();
}

bool TagManagementController::stillServes(const QPointer<TagManagementController> &self, const QString &session)
{
    // self is tested before m_auth is read through it. The function is static so that it can be
    // called after the page has gone.
    return self && TagCatalogue::sessionOf(self->m_auth) == session;
}

bool TagManagementController::isTopPage()
{
    const auto *route = qobject_cast<NavigatorRoute *>(qmlAttachedPropertiesObject<NavigatorRoute>(this));
    const NavigatorState *navigator = route ? route->navigator() : nullptr;
    // Indexes start at 0, so at depth 3 the top page has index 2. A page without a route or
    // navigator, or with a negative index, does not count as the top one.
    return navigator && route->index() >= 0 && route->index() == navigator->depth() - 1;
}
