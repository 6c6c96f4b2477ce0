#pragma once

#include <QCoroTask>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

// What "完成" does on the text editor page ("/edit-text"): trims the text,
// hands it to the route's "onValueSaved" and waits; when that saved it, the
// page is popped with true, otherwise it stays as it is. One save at a time;
// once a save has closed the page, further presses do nothing.
//
// Placed inside the page: it pops only while its page is the top route, so
// an answer that comes after the page was closed pops nobody else's.
class EditTextPageController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant routeArguments READ routeArguments WRITE setRouteArguments NOTIFY routeArgumentsChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit EditTextPageController(QQuickItem *parent = nullptr);
    ~EditTextPageController() override;

    QVariant routeArguments() const { return m_routeArguments; }
    void setRouteArguments(const QVariant &arguments);
    bool saving() const { return m_saving; }

    // "完成" with the field's `text`.
    Q_INVOKABLE void save(const QString &text);

signals:
    void routeArgumentsChanged();
    void savingChanged();

private:
    QCoro::Task<> saveText(QString text);
    void setSaving(bool saving);
    bool isTopPage() const;

    QVariant m_routeArguments;
    QVariant m_onValueSaved;
    bool m_saving = false;
    bool m_saved = false;
};
