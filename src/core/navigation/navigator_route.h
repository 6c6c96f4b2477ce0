#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class NavigatorState;
class QQuickItem;

// Where a page stands among its navigator's routes, for the views inside it
// (the app bar's back button). Attached to any item of a page:
//     visible: NavigatorRoute.canPop
// The page is the item's first ancestor (or the item itself) that sits on a
// StackView some navigator drives, so the innermost navigator wins; its
// place is looked up again whenever that navigator's routes change.
// The navigator lists a page only once its StackView holds it, so a view
// of a page being pushed sees -1 for a moment.
class NavigatorRoute : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("core/navigation/navigator_state.h")
    QML_ELEMENT
    QML_UNCREATABLE("NavigatorRoute is only available as an attached property")
    QML_ATTACHED(NavigatorRoute)
    Q_PROPERTY(NavigatorState *navigator READ navigator NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)

public:
    explicit NavigatorRoute(QObject *attachee);
    ~NavigatorRoute() override;

    static NavigatorRoute *qmlAttachedProperties(QObject *object);

    // The navigator holding the page, or none outside every navigator.
    NavigatorState *navigator() const;
    // The index of the page's route, 0 at the bottom; -1 while the page is not one of its routes.
    int index() const { return m_index; }
    // A route lies below the page's own, so popping it leaves a page behind.
    bool canPop() const { return m_index > 0; }

signals:
    void changed();

private:
    void updateIndex();

    QPointer<NavigatorState> m_navigator;
    QPointer<QQuickItem> m_page;
    int m_index = -1;
};
