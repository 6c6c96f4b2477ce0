#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariant>

class ContactProvider;
class TagContactListModel;

Q_MOC_INCLUDE("features/contacts/tag_contact_list_model.h")

// The state of one tag's contact list: the store's contacts that belong to
// `tagName` (the untagged name takes those with an empty list), redrawn
// whenever the contact store changes; a tap opens the contact's card.
class TagContactListController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString tagName READ tagName WRITE setTagName NOTIFY tagNameChanged)
    Q_PROPERTY(TagContactListModel *model READ model CONSTANT)

public:
    explicit TagContactListController(QQuickItem *parent = nullptr);
    ~TagContactListController() override;

    static QUrl pageUrl();
    // Pushes the page of `tagName`; completes when it closes.
    static QCoro::Task<QVariant> push(const QString &tagName);

    QString tagName() const { return m_tagName; }
    void setTagName(const QString &tagName);
    TagContactListModel *model() const { return m_model; }

    // Pushes "/contact-detail" with the contact of the user `userId`.
    Q_INVOKABLE void open(const QString &userId);

signals:
    void tagNameChanged();

protected:
    void componentComplete() override;

private:
    void refresh();

    QString m_tagName;
    TagContactListModel *m_model;
    QPointer<ContactProvider> m_contacts;
};
