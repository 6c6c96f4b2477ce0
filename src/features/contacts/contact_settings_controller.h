#pragma once

#include "core/api/contact_api.h"
#include "core/models/contact_model.h"
#include "core/models/message_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <optional>

class ContactProvider;

// The state of a contact's settings page: the notes the user keeps on the
// contact (remark name, phones, tags, memo) read from the contact store, and
// the page's actions (editing each note, sharing the card, reporting, the
// block switch, deleting). It holds no copy of the contact beyond the one it
// was opened with: every change the store takes shows at once. A result that
// arrives after the page closed is dropped without a word.
class ContactSettingsController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The ContactModel the page was opened with.
    Q_PROPERTY(QVariant argument READ argument WRITE setArgument NOTIFY argumentChanged)
    Q_PROPERTY(QString remarkName READ remarkName NOTIFY changed)
    // The phones joined with ", "; empty when there are none.
    Q_PROPERTY(QString phonesText READ phonesText NOTIFY changed)
    Q_PROPERTY(QString tagsText READ tagsText NOTIFY changed)
    Q_PROPERTY(QString memo READ memo NOTIFY changed)
    Q_PROPERTY(bool isBlocked READ isBlocked NOTIFY changed)

public:
    explicit ContactSettingsController(QQuickItem *parent = nullptr);
    ~ContactSettingsController() override;

    // The card message handed to the forward page: a local message made at
    // `at` whose content is the user's card (profile fields only).
    static MessageModel cardMessage(const UserModel &user, const QDateTime &at);
    // The contact the page shows: the store's entry with the argument's
    // contact id, else the argument.
    static std::optional<ContactModel> currentContact(const QList<ContactModel> &held,
                                                      const std::optional<ContactModel> &argument);

    QVariant argument() const { return m_argumentValue; }
    void setArgument(const QVariant &argument);

    std::optional<ContactModel> currentContact() const;
    QString userId() const { return m_argument ? m_argument->user.objectId : QString(); }
    QString remarkName() const;
    QString phonesText() const;
    QString tagsText() const;
    QString memo() const;
    bool isBlocked() const;

    Q_INVOKABLE void editRemark();
    Q_INVOKABLE void editPhone();
    Q_INVOKABLE void editTags();
    Q_INVOKABLE void editMemo();
    Q_INVOKABLE void shareContact();
    Q_INVOKABLE void openReport();
    // The switch's new value.
    Q_INVOKABLE void changeBlock(bool blocked);
    Q_INVOKABLE void deleteContact();

    // The saves "/edit-text" calls with the trimmed text; an empty one clears.
    QCoro::Task<bool> saveRemark(QString text);
    QCoro::Task<bool> saveMemo(QString text);
    QCoro::Task<> chooseTags();
    QCoro::Task<> setBlocked(bool blocked);
    QCoro::Task<> confirmAndDelete();
    QCoro::Task<> _refreshContacts();

signals:
    void argumentChanged();
    void changed();

protected:
    void componentComplete() override;

private:
    bool isShown() const { return window() != nullptr; }
    void _showSnackBar(const QString &text, bool isError = false);
    QCoro::Task<bool> saveNote(ContactRemark remark);
    static QCoro::Task<bool> runSave(QPointer<ContactSettingsController> page, bool memo, QString text);
    void openTextEditor(const QString &title, const QString &initialValue, const QString &hintText, int maxLength,
                        int maxLines, bool memo);

    QPointer<ContactProvider> m_contacts;
    QVariant m_argumentValue;
    std::optional<ContactModel> m_argument;
};
