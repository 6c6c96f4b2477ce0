#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

class ChatProvider;
class GroupListModel;

Q_MOC_INCLUDE("features/contacts/group_list_model.h")

// The state of the group list: the chat store's group conversations, a load
// of the conversations once the page has drawn its first frame, and the
// opening of a group's chat. The page keeps no open key.
class GroupListController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(GroupListModel *model READ model CONSTANT)

public:
    explicit GroupListController(QQuickItem *parent = nullptr);
    ~GroupListController() override;

    GroupListModel *model() const { return m_model; }

    // Pushes "/chat" with the conversation.
    Q_INVOKABLE void open(const QVariant &conversation);

protected:
    void componentComplete() override;

private:
    void refresh();
    void loadAfterFirstFrame();

    GroupListModel *m_model;
    QPointer<ChatProvider> m_chat;
    QMetaObject::Connection m_waitForWindow;
};
