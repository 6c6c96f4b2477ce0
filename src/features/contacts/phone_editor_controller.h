#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariant>

#include <optional>

class ContactProvider;

// The state of the phone editor: a working copy of one contact's phone
// numbers, made as the page opens, and the text being entered. Only "完成"
// saves (through the contact store); back leaves with the edits discarded.
class PhoneEditorController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    // The contact's phones as the page opened: a list of strings, or undefined.
    Q_PROPERTY(QVariant phones READ phones WRITE setPhones NOTIFY phonesChanged)
    Q_PROPERTY(QStringList workingList READ workingList NOTIFY workingListChanged)
    // The field's text.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit PhoneEditorController(QQuickItem *parent = nullptr);
    ~PhoneEditorController() override;

    static QUrl pageUrl();
    // Pushes the editor for `userId` with `phones` on the current navigator;
    // true when it closed after a save.
    static QCoro::Task<bool> open(QString userId, std::optional<QStringList> phones);

    // `list` with `entered`, trimmed, appended; none when it is blank or the
    // list already holds exactly that number.
    static std::optional<QStringList> withPhoneAdded(const QStringList &list, const QString &entered);
    // `list` without the first entry equal to `number`.
    static QStringList withPhoneRemoved(QStringList list, const QString &number);

    QString userId() const { return m_userId; }
    void setUserId(const QString &userId);
    QVariant phones() const { return m_phones; }
    void setPhones(const QVariant &phones);
    const QStringList &workingList() const { return m_working; }
    QString text() const { return m_text; }
    void setText(const QString &text);

    Q_INVOKABLE void _addPhone();
    Q_INVOKABLE void _removePhone(const QString &number);
    // "完成".
    Q_INVOKABLE void save();
    QCoro::Task<> _savePhones();

signals:
    void userIdChanged();
    void phonesChanged();
    void workingListChanged();
    void textChanged();

protected:
    void componentComplete() override;

private:
    bool isShown() const { return window() != nullptr; }
    void setWorking(const QStringList &working);

    QPointer<ContactProvider> m_contacts;
    QString m_userId;
    QVariant m_phones;
    QStringList m_working;
    QString m_text;
    bool m_opened = false;
};
