#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class AuthProvider;
class TagNameListModel;

Q_MOC_INCLUDE("features/contacts/tag_name_list_model.h")

// The state of the tag management page ("/tag-management"): a working copy
// of the catalogue taken when the page opens, edited through the dialogs
// (add, rename, delete) and the drag handles, and saved whole. Nothing is
// saved until "保存": leaving by back drops the edits. A successful save
// closes the page with the saved list; a failed one keeps the edits.
class TagManagementController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TagNameListModel *model READ model CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    // The confirm button of the delete dialog.
    static constexpr QRgb kDeleteConfirmRed = 0xFFF44336;

    explicit TagManagementController(QQuickItem *parent = nullptr);
    ~TagManagementController() override;

    TagNameListModel *model() const { return m_model; }
    bool saving() const { return m_saving; }
    const QStringList &tags() const { return m_tags; }

    Q_INVOKABLE void addNewTag();
    Q_INVOKABLE void editTag(int index);
    Q_INVOKABLE void deleteTag(int index);
    // Drops row `from` at position `to`, counted before the move (the drag
    // handle's mouse drop and its arrow keys).
    Q_INVOKABLE void moveTag(int from, int to);
    // Drops row `from` where the pointer let its centre go.
    Q_INVOKABLE void dropTag(int from, qreal centreY, qreal rowHeight);
    // "保存".
    Q_INVOKABLE void save();

    QCoro::Task<> askNewTag();
    QCoro::Task<> askRename(int index);
    QCoro::Task<> askDelete(int index);
    // Sends the working list as the catalogue; false at once while a save
    // runs or with nobody signed in. Tells the result and, on success,
    // closes the page while it is still the top one.
    QCoro::Task<bool> saveTags();

signals:
    void savingChanged();

protected:
    void componentComplete() override;

private:
    void setTags(const QStringList &tags, const QHash<QString, QString> &renamed = {});
    void setSaving(bool saving);
    bool isTopPage();
    // The page is still there, under the session its wait began in.
    static bool stillServes(const QPointer<TagManagementController> &self, const QString &session);

    TagNameListModel *m_model;
    QPointer<AuthProvider> m_auth;
    QStringList m_tags;
    bool m_saving = false;
};
