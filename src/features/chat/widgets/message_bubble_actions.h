#pragma once

#include "core/models/cache_file_type.h"
#include "core/models/message_model.h"
#include "features/chat/widgets/message_types/message_menu_action.h"

#include <QCoroTask>
#include <QJSValue>
#include <QPointer>
#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

#include <optional>

class ChatProvider;
class MessageFileActions;
struct MessageFileReference;

// What a message bubble offers and opens: its menus (the general menu, the
// media and file menu, the voice menu and the menu of a quoted message), the
// actions behind their entries (recall, quote, forward, copy, preview,
// multi-select, delete, report and the file actions), and what a tap on a
// content opens (the gallery, the full-screen viewer, a chat record, a note,
// a place, a contact). One per row; the row hands it the message and its
// callbacks. A menu opens at the pointer of the gesture, else at the last
// press on the bubble, else at the bubble's centre, else at the window's.
//
// An entry chosen after the row has gone does nothing; a recall awaiting the
// server shows its result only while the row and the sign-in it began under
// still stand.
class MessageBubbleActions : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant message READ qmlMessage WRITE setQmlMessage NOTIFY messageChanged)
    // The message a reply quotes: its "quote" snapshot, else the loaded
    // message it replies to; undefined when neither is there.
    Q_PROPERTY(QVariant quotedMessage READ quotedMessage NOTIFY messageChanged)
    // Whether the message replies to another (a snapshot or the id of one).
    Q_PROPERTY(bool repliesToMessage READ repliesToMessage NOTIFY messageChanged)
    Q_PROPERTY(bool isOwn MEMBER m_isOwn NOTIFY stateChanged)
    // A read-only list (the chat-record viewer): no recall, quote,
    // multi-select, delete, report, nor the voice menu.
    Q_PROPERTY(bool readOnly MEMBER m_readOnly NOTIFY stateChanged)
    Q_PROPERTY(QString conversationId MEMBER m_conversationId NOTIFY stateChanged)
    // The messages (MessageModel values) the gallery pages through; empty: the store's list of the conversation.
    Q_PROPERTY(QVariantList previewMessages MEMBER m_previewMessages NOTIFY stateChanged)
    // function(message): the row's callbacks; anything else: none.
    Q_PROPERTY(QJSValue quoteCallback READ quoteCallback WRITE setQuoteCallback NOTIFY stateChanged)
    Q_PROPERTY(QJSValue multiSelectCallback READ multiSelectCallback WRITE setMultiSelectCallback NOTIFY stateChanged)
    Q_PROPERTY(QJSValue deleteCallback READ deleteCallback WRITE setDeleteCallback NOTIFY stateChanged)
    // Where the file actions of the menus run.
    Q_PROPERTY(MessageFileActions *fileActions READ fileActions WRITE setFileActions NOTIFY stateChanged)
    // The bubble, whose centre anchors a menu before any press.
    Q_PROPERTY(QQuickItem *bubble READ bubble WRITE setBubble NOTIFY stateChanged)
    // The text view of a text bubble (its showMessageMenuAt opens the text's menu).
    Q_PROPERTY(QQuickItem *textView READ textView WRITE setTextView NOTIFY stateChanged)
    Q_MOC_INCLUDE("features/chat/widgets/message_file_actions.h")

public:
    // A message can be recalled this long after it was sent, the bound included.
    static constexpr qint64 kRecallWindowUs = 120'000'000;

    explicit MessageBubbleActions(QQuickItem *parent = nullptr);
    ~MessageBubbleActions() override;

    const MessageModel &message() const { return m_message; }
    void setMessage(const MessageModel &message);
    QVariant quotedMessage() const;
    bool repliesToMessage() const;
    QJSValue quoteCallback() const { return m_onQuote; }
    void setQuoteCallback(const QJSValue &callback);
    QJSValue multiSelectCallback() const { return m_onEnterMultiSelect; }
    void setMultiSelectCallback(const QJSValue &callback);
    QJSValue deleteCallback() const { return m_onDelete; }
    void setDeleteCallback(const QJSValue &callback);
    MessageFileActions *fileActions() const { return m_fileActions; }
    void setFileActions(MessageFileActions *actions);
    QQuickItem *bubble() const { return m_bubble; }
    void setBubble(QQuickItem *bubble);
    QQuickItem *textView() const { return m_textView; }
    void setTextView(QQuickItem *view);

    // Every press on the bubble, at its place in the window.
    Q_INVOKABLE void notePointer(QPointF scenePosition);
    Q_INVOKABLE QPointF menuAnchor() const;
    // Forgets the last press: the row now shows another message.
    Q_INVOKABLE void forgetPointer() { m_lastPointerPosition.reset(); }

    // The general menu's entries; QML's list is of MessageMenuAction values (the text view's bubble entries).
    QList<MessageMenuAction> buildMessageMenuActions();
    Q_INVOKABLE QVariantList messageMenuActions();
    // The media and file menu of `m` (the bubble's message or a quoted one),
    // after looking up its cached copy (the file actions' lookup, at once).
    QList<MessageMenuAction> buildMediaMenuActions(const MessageModel &m, MessageFileReference reference);
    // The voice menu: of the bubble's message, or of `quoted`; none in a read-only list.
    QList<MessageMenuAction> buildAudioMessageMenuActions(const std::optional<MessageModel> &quoted);

    Q_INVOKABLE void showMessageMenu(QPointF scenePosition);
    // A secondary click on the content, by the content's kind.
    Q_INVOKABLE void secondaryClick(QPointF scenePosition);
    // The media menu of the bubble's picture ("image") or video (any other text).
    Q_INVOKABLE void showMediaMenuLegacy(const QString &path, const QString &kind, QPointF scenePosition);
    Q_INVOKABLE void showFileMenu(const QString &path, const QString &fileName, const QString &url,
                                  QPointF scenePosition);
    // The menu of a music (cache kind music) or voice message (audio).
    Q_INVOKABLE void showAudioMenu(const QString &path, const QString &url, const QString &fileName,
                                   QPointF scenePosition);
    // The voice menu; none in a read-only list.
    Q_INVOKABLE void showAudioMessageMenu(QPointF scenePosition, const QVariant &quoted = {});
    // The media menu of a quoted picture, video, file, voice or music message; nothing for other kinds.
    Q_INVOKABLE void showQuotedMessageMenu(const QVariant &quoted, QPointF scenePosition);
    Q_INVOKABLE void showTextMessageMenu(QPointF scenePosition);

    // Not revoked, own, and sent at most kRecallWindowUs ago, checked now.
    bool canRecallMessage() const;
    // Another user's message that is not revoked.
    bool canReport(const MessageModel &m) const;
    // Asks, then recalls the message on the server and says how it went.
    QCoro::Task<> confirmRecallMessage();
    Q_INVOKABLE void quoteMessage();
    void quoteMessageOf(const MessageModel &m);
    void forwardMessageOf(const MessageModel &m);
    void copyMessageOf(const MessageModel &m);
    void reportMessageOf(const MessageModel &m);
    Q_INVOKABLE void enterMultiSelect();
    Q_INVOKABLE void deleteMessage();

    // What a content's tap opens.
    Q_INVOKABLE void openMediaPreview();
    void openMediaPreviewFor(const MessageModel &m);
    Q_INVOKABLE void openFullscreenViewer();
    void openFullscreenViewerFor(const MessageModel &m);
    Q_INVOKABLE void onQuoteCellTap(const QVariant &quoted);
    Q_INVOKABLE void handleChatRecordTap();
    Q_INVOKABLE void handleNoteTap();
    Q_INVOKABLE void openLocationPreview();
    // `user` is a UserModel value.
    Q_INVOKABLE void openContactDetail(const QVariant &user);
    Q_INVOKABLE void reEditMessage(const QString &text);

signals:
    void messageChanged();
    void stateChanged();
    // A media menu was put together for the file under `fileKey`, cached as `cacheType` (the kind's name).
    void mediaMenuShown(const QString &fileKey, const QString &cacheType);

private:
    QVariant qmlMessage() const;
    void setQmlMessage(const QVariant &message);
    ChatProvider *chatStore() const;
    // The signed-in user's id; empty with nobody signed in.
    QString currentUserId() const;
    // An entry whose action runs only while this bubble stands.
    MessageMenuAction menuAction(const QString &icon, const QString &label, std::function<void()> callback,
                                 bool isDestructive = false);
    void showMenuBubble(QPointF scenePosition, const QList<MessageMenuAction> &actions);
    void showMediaMenuFor(QPointF scenePosition, const MessageModel &m, const MessageFileReference &reference);
    // The media menu of the bubble's own message for its file.
    void showBubbleFileMenu(const QString &fileKey, const QString &url, const QString &fileName,
                            CacheFileType cacheType, QPointF scenePosition);
    static void runFileAction(const QPointer<MessageFileActions> &files, QCoro::Task<> task);
    void callRow(const QJSValue &callback, const MessageModel &m);

    MessageModel m_message;
    bool m_hasMessage = false;
    bool m_isOwn = false;
    bool m_readOnly = false;
    QString m_conversationId;
    QVariantList m_previewMessages;
    QJSValue m_onQuote;
    QJSValue m_onEnterMultiSelect;
    QJSValue m_onDelete;
    QPointer<MessageFileActions> m_fileActions;
    QPointer<QQuickItem> m_bubble;
    QPointer<QQuickItem> m_textView;
    std::optional<QPointF> m_lastPointerPosition;
};
