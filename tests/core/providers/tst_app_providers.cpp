#include "core/providers/app_providers.h"
#include "features/chat/chat_provider.h"
#include "features/crm/crm_capability_provider.h"
#include "features/crm/crm_draft_provider.h"
#include "features/webrtc/call_state_provider.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The app-wide providers: each made on its first lookup and once only, and
// disposed with the registry in the reverse of their nesting order, whatever
// order they came in; a process instance handed out by a factory stays.
class TestAppProviders : public QObject
{
    Q_OBJECT

private slots:
    void madeOnFirstLookupOnly();
    void disposedInReverseNestingOrder();
    void aProcessInstanceOutlivesTheRegistry();
};

void TestAppProviders::madeOnFirstLookupOnly()
{
    int made = 0;
    AppProviderFactories factories;
    factories.chat = [&made](QObject *owner) {
        ++made;
        return new ChatProvider(owner);
    };
    AppProviders registry(factories);
    QSignalSpy created(&registry, &AppProviders::created);

    QVERIFY(!registry.providers().chat);
    ChatProvider *chat = registry.chat();
    QVERIFY(chat);
    QCOMPARE(registry.chat(), chat);
    QCOMPARE(made, 1);
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.first().first().toString(), u"chat"_s);
    QCOMPARE(registry.providers().chat, chat);
    // No factory, no provider; a lookup of it makes nothing.
    QVERIFY(!registry.contacts());
    QCOMPARE(created.count(), 1);
}

void TestAppProviders::disposedInReverseNestingOrder()
{
    QStringList gone;
    // A factory whose provider writes its name down as it goes.
    const auto watched = [&gone]<typename T>(T *, const QString &name) {
        return std::function<T *(QObject *)>([&gone, name](QObject *owner) {
            auto *provider = new T(owner);
            QObject::connect(provider, &QObject::destroyed, [&gone, name] { gone.append(name); });
            return provider;
        });
    };
    AppProviderFactories factories;
    factories.chat = watched(static_cast<ChatProvider *>(nullptr), u"chat"_s);
    factories.crmCapability = watched(static_cast<CrmCapabilityProvider *>(nullptr), u"crmCapability"_s);
    factories.crmDraft = watched(static_cast<CrmDraftProvider *>(nullptr), u"crmDraft"_s);
    factories.callState = watched(static_cast<CallStateProvider *>(nullptr), u"callState"_s);
    {
        AppProviders registry(factories);
        // Looked up out of their order.
        registry.crmCapability();
        registry.callState();
        registry.chat();
        registry.crmDraft();
    }
    QCOMPARE(gone, (QStringList{u"callState"_s, u"crmDraft"_s, u"crmCapability"_s, u"chat"_s}));
}

void TestAppProviders::aProcessInstanceOutlivesTheRegistry()
{
    ChatProvider processChat;
    AppProviderFactories factories;
    factories.chat = [&processChat](QObject *) { return &processChat; };
    QPointer<ChatProvider> chat;
    {
        AppProviders registry(factories);
        chat = registry.chat();
    }
    QCOMPARE(chat.data(), &processChat);
}

BREVANT_TEST_GUILESS_MAIN(TestAppProviders)
#include "tst_app_providers.moc"
