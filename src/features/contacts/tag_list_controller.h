#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AuthProvider;
class ContactProvider;
class TagListModel;

Q_MOC_INCLUDE("features/contacts/tag_list_model.h")

// The state of the tag overview ("/tag-list"): the untagged row and the
// catalogue's tags with the number of contacts of each, redrawn whenever the
// contact store or the signed-in user changes (a catalogue saved anywhere
// shows at once); "编辑" opens the management page, a row its contacts.
class TagListController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TagListModel *model READ model CONSTANT)

public:
    explicit TagListController(QQuickItem *parent = nullptr);
    ~TagListController() override;

    TagListModel *model() const { return m_model; }

    // Pushes "/tag-management"; nothing happens on its return.
    Q_INVOKABLE void editTags();
    // Pushes the contact list of the tag `name`.
    Q_INVOKABLE void open(const QString &name);

protected:
    void componentComplete() override;

private:
    void refresh();

    TagListModel *m_model;
    QPointer<ContactProvider> m_contacts;
    QPointer<AuthProvider> m_auth;
};
