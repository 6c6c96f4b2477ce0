/*
 * Works the top page of a navigator through mouse and key events sent to the window. Items are
 * looked up again from page() on each call, so the driver follows the navigator when pages are
 * pushed or replaced. Actions report a missing or hidden target by returning false instead of
 * failing the test, which leaves the check to the caller.
 */
#include "password_page_driver.h"

#include "core/navigation/modal_route.h"
#include "core/navigation/navigator_state.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

PasswordPageDriver::PasswordPageDriver(QQuickWindow *window, NavigatorState *navigator)
    : m_window(window)
    , m_navigator(navigator)
{
}

QQuickItem *PasswordPageDriver::page() const
{
    // An empty stack has no top page; with a depth of 3 the top page is at index 2. The QPointer
    // also makes this null once the navigator is destroyed.
    return m_navigator && m_navigator->depth() > 0 ? m_navigator->pageAt(m_navigator->depth() - 1) : nullptr;
}

QQuickItem *PasswordPageDriver::item(const QString &name) const
{
    QQuickItem *top = page();
    return top ? itemNamed(top, name) : nullptr;
}

QString PasswordPageDriver::fieldText(const QString &field) const
{
    QQuickItem *found = item(field);
    return found ? found->property("text").toString() : QString();
}

bool PasswordPageDriver::click(QQuickItem *target) const
{
    if (!target || !target->isVisible() || !m_window) return false;
    // The click needs scene coordinates: an unscaled item of 100 by 40 at (20, 200) is clicked at
    // (70, 220).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    return true;
}

bool PasswordPageDriver::typeInto(const QString &field, const QString &text) const
{
    QQuickItem *found = item(field);
    // The named field is a wrapper; focus has to go to the editor inside it.
    QQuickItem *editor = found ? found->findChild<QQuickItem *>(u"fieldEditor"_s) : nullptr;
    if (!editor || !editor->isVisible()) return false;
    editor->forceActiveFocus();
    if (!editor->hasActiveFocus()) return false;
    // Moves the cursor behind the existing text, so that typing appends to it.
    QTest::keyClick(m_window, Qt::Key_End);
    QmlScene::typeText(m_window, text);
    return true;
}

bool PasswordPageDriver::pressEnterIn(const QString &field) const
{
    // Typing an empty text only sets the focus and the cursor, so the field's content is unchanged
    // when Enter arrives.
    if (!typeInto(field, {})) return false;
    QTest::keyClick(m_window, Qt::Key_Return);
    return true;
}

ModalRoute *PasswordPageDriver::openDialog() const
{
    if (!m_window) return nullptr;
    const auto routes = m_window->findChildren<ModalRoute *>();
    for (ModalRoute *route : routes)
        if (!route->isClosed()) return route;
    return nullptr;
}

QQuickItem *PasswordPageDriver::dialogItem(const QString &name) const
{
    ModalRoute *route = openDialog();
    return route && route->content() ? itemNamed(route->content(), name) : nullptr;
}

bool PasswordPageDriver::closeDialog(DialogClose way) const
{
    if (!openDialog()) return false;
    switch (way) {
    case DialogClose::button:
        return click(dialogItem(u"confirmButton"_s));
    case DialogClose::enter:
        // For the keys, true means that the key was sent to the window, not that the dialog has
        // closed.
        QTest::keyClick(m_window, Qt::Key_Return);
        return true;
    case DialogClose::escape:
        QTest::keyClick(m_window, Qt::Key_Escape);
        return true;
    }
    return false;
}

bool PasswordPageDriver::waitUntilIdle() const
{
    NavigatorState *navigator = m_navigator;
    return navigator && QTest::qWaitFor([navigator] { return !navigator->stackView()->property("busy").toBool(); });
}
