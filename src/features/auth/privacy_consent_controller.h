#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class StorageService;

// What the consent page's two buttons do. Placed inside the page: agreeing
// records "privacy_agreed" and replaces the page with the splash page, once
// however often it is pressed; disagreeing ends the process with exit code 0.
class PrivacyConsentController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)

public:
    static constexpr auto kPrivacyAgreedEntry = "privacy_agreed";

    explicit PrivacyConsentController(QQuickItem *parent = nullptr);

    bool isSaving() const { return m_saving; }
    // The preferences written to; the process's own unless a test sets others.
    void setStorage(StorageService *storage) { m_storage = storage; }

    Q_INVOKABLE void agree();
    Q_INVOKABLE void disagree();

signals:
    void savingChanged();
    // The consent could not be recorded; `message` says why.
    void failed(const QString &message);

private:
    void setSaving(bool saving);

    StorageService *m_storage;
    bool m_saving = false;
};
