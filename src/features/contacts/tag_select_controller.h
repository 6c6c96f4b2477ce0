#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariant>

#include <optional>

class AuthProvider;
class TagNameListModel;

Q_MOC_INCLUDE("features/contacts/tag_name_list_model.h")

// The state of the tag picker, which chooses the tags of one contact or of a
// friend request. The catalogue is copied once as the page opens (also a
// return from the management page does not read it again); the selection
// starts as the tags given and grows in the order of the taps. A new tag is
// added to both and the catalogue saved silently. "确认" closes the page
// with the selection; back closes it with none, which callers take as no change.
class TagSelectController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The tags selected at the start: a list of strings, or undefined for none.
    Q_PROPERTY(QVariant initialTags READ initialTags WRITE setInitialTags NOTIFY initialTagsChanged)
    // The catalogue's chips, in catalogue order.
    Q_PROPERTY(TagNameListModel *model READ model CONSTANT)
    Q_PROPERTY(QStringList selectedTags READ selectedTags NOTIFY selectedTagsChanged)

public:
    explicit TagSelectController(QQuickItem *parent = nullptr);
    ~TagSelectController() override;

    static QUrl pageUrl();
    // Pushes the picker with `initialTags`; the selection confirmed, or none
    // when the page was left by back.
    static QCoro::Task<std::optional<QStringList>> choose(std::optional<QStringList> initialTags);

    QVariant initialTags() const { return m_initialTags; }
    void setInitialTags(const QVariant &tags);
    TagNameListModel *model() const { return m_model; }
    const QStringList &catalogue() const { return m_catalogue; }
    const QStringList &selectedTags() const { return m_selected; }

    // A chip's tap: a selected name leaves the selection, any other joins it.
    Q_INVOKABLE void toggleTag(const QString &name);
    // The add chip's tap.
    Q_INVOKABLE void addNewTag();
    // "管理": opens the management page without waiting for it.
    Q_INVOKABLE void manageTags();
    // "确认": closes the page with the selection.
    Q_INVOKABLE void complete();

    QCoro::Task<> askNewTag();

signals:
    void initialTagsChanged();
    void selectedTagsChanged();

protected:
    void componentComplete() override;

private:
    void setSelected(const QStringList &selected);

    TagNameListModel *m_model;
    QPointer<AuthProvider> m_auth;
    QVariant m_initialTags;
    QStringList m_catalogue;
    QStringList m_selected;
    bool m_opened = false;
};
