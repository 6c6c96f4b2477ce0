/*
 * Runs one save of an edited text from the button press to the closing of the page. save() starts
 * the coroutine saveText(), which waits for the route's callback and pops the page on success;
 * m_saving and m_saved keep a second run from starting.
 */
#include "features/profile/edit_text_page_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/route_arguments.h"
#include "features/profile/value_saved_callback.h"

#include <QJSEngine>
#include <QPointer>

using namespace Qt::StringLiterals;

EditTextPageController::EditTextPageController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

EditTextPageController::~EditTextPageController() = default;

void EditTextPageController::setRouteArguments(const QVariant &arguments)
{
    m_routeArguments = arguments;
    m_onValueSaved = RouteArguments::editText(arguments).value(u"onValueSaved"_s);
    emit routeArgumentsChanged();
}

void EditTextPageController::save(const QString &text)
{
    if (m_saving || m_saved) return;
    QCoro::connect(saveText(text.trimmed()), this, [] {});
}

QCoro::Task<> EditTextPageController::saveText(QString text)
{
    // The callback may take long enough for the page to be destroyed meanwhile, so no member may
    // be touched after the wait until this pointer is checked.
    const QPointer self(this);
    setSaving(true);
    auto task = ValueSavedCallback::run(m_onValueSaved, text, qjsEngine(this));
    const bool saved = co_await task;
    if (!self) co_return;
    if (saved && isTopPage()) {
        m_saved = true;
        CustomNavigator::of().pop(true);
    }
    setSaving(false);
}

void EditTextPageController::setSaving(bool saving)
{
    if (m_saving == saving) return;
    m_saving = saving;
    emit savingChanged();
}

bool EditTextPageController::isTopPage() const
{
    const NavigatorState *navigator = CustomNavigator::of().navigatorState();
    if (!navigator) return false;
    // Climbs from the controller to the first ancestor the navigator knows as a page. With depth
    // 3, index 2 is the top page and index 1 is covered.
    for (const QQuickItem *item = parentItem(); item; item = item->parentItem()) {
        const int index = navigator->indexOfPage(item);
        if (index >= 0) return index == navigator->depth() - 1;
    }
    return false;
}
