/*
 * Checks how the dark or light answer is chosen between the desktop portal's colour scheme and the
 * application palette. A fake Settings object answers on one connection to a private bus and the
 * tested object asks on another, so calls and signals really cross the bus. Each case sets up the
 * portal, constructs the object, runs refresh() and then, in the two follow cases, changes the
 * portal or palette and counts brightnessChanged. The palette is application-wide state, so
 * cleanup() puts it back to light.
 */
#include "platform/portal_platform_brightness.h"
#include "private_bus.h"
#include "run_task.h"
#include "test_registry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
const QString kNamespace = u"org.freedesktop.appearance"_s;
const QString kKey = u"color-scheme"_s;
} // namespace

// In a named namespace: the test class, outside any anonymous namespace, holds these.
namespace PortalBrightnessTest {
// How the fake answers: readOnly means that only the older Read call works, not that the setting
// is write-protected; none means that no service is registered at all.
enum class PortalKind { none, readOne, readOnly, keyMissing };

// The desktop portal's Settings interface as the test sets it up.
class FakePortalSettings : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    PortalKind kind = PortalKind::readOne;
    uint scheme = 0;

    void change(const QString &nameSpace, const QString &key, uint value)
    {
        // Only the colour scheme is stored, so later reads agree with the signal; the signal goes
        // out for every key, which lets a test send unrelated settings.
        if (nameSpace == kNamespace && key == kKey) scheme = value;
        emit SettingChanged(nameSpace, key, QDBusVariant(value));
    }

public slots:
    QDBusVariant ReadOne(const QString &nameSpace, const QString &key)
    {
        if (kind == PortalKind::readOnly) {
            // Once an error reply is sent, QtDBus ignores the slot's return value, so the empty
            // variant never reaches the caller.
            sendErrorReply(QDBusError::UnknownMethod, u"No such method"_s);
            return {};
        }
        return answer(nameSpace, key);
    }
    // The deprecated call wraps the value in one more variant.
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        const QDBusVariant inner = answer(nameSpace, key);
        // Scheme 1 travels as a variant holding a variant holding 1, where ReadOne sends a single
        // variant holding 1.
        return QDBusVariant(QVariant::fromValue(inner));
    }

signals:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    QDBusVariant answer(const QString &nameSpace, const QString &key)
    {
        if (kind == PortalKind::keyMissing || nameSpace != kNamespace || key != kKey) {
            sendErrorReply(u"org.freedesktop.portal.Error.NotFound"_s, u"Requested setting not found"_s);
            return {};
        }
        // The value stays a uint, so it goes over the bus as an unsigned 32-bit integer.
        return QDBusVariant(scheme);
    }
};
} // namespace PortalBrightnessTest
using PortalBrightnessTest::FakePortalSettings;
using PortalBrightnessTest::PortalKind;

namespace {

void setPaletteDark(bool dark)
{
    // QPalette derives its other colours from this one button colour, so a near-black or
    // near-white grey makes the whole palette dark or light.
    QGuiApplication::setPalette(QPalette(dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0)));
}
} // namespace

// Runs against a private message bus with a fake portal on it, so the test
// neither needs nor touches the desktop's own session bus.
class TestPortalPlatformBrightness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void initialScheme_data();
    void initialScheme();
    void followsSettingChanged();
    void followsPaletteWhileUndecided();

private:
    void startPortal(PortalKind kind, uint scheme);

    PrivateBus m_bus;
    // Optional because QDBusConnection has no default constructor and the connections are made
    // anew in init().
    std::optional<QDBusConnection> m_portalBus;
    std::optional<QDBusConnection> m_clientBus;
    std::unique_ptr<FakePortalSettings> m_portal;
};

void TestPortalPlatformBrightness::initTestCase()
{
    if (!m_bus.start()) QSKIP("dbus-daemon cannot run here");
}

void TestPortalPlatformBrightness::cleanupTestCase()
{
    m_bus.stop();
}

void TestPortalPlatformBrightness::init()
{
    // Fresh connections per case: QtDBus keeps a connection by name.
    m_portalBus = m_bus.connect(u"portal-"_s);
    m_clientBus = m_bus.connect(u"client-"_s);
    QVERIFY(m_portalBus->isConnected());
    QVERIFY(m_clientBus->isConnected());
}

void TestPortalPlatformBrightness::cleanup()
{
    // Null when the case ran without a portal. Otherwise the object leaves the bus before it is
    // deleted, and both happen while the connection is still open.
    if (m_portal) {
        m_portalBus->unregisterObject(QString::fromLatin1(PortalPlatformBrightness::kPath));
        m_portalBus->unregisterService(QString::fromLatin1(PortalPlatformBrightness::kService));
        m_portal.reset();
    }
    PrivateBus::disconnect(*m_portalBus);
    PrivateBus::disconnect(*m_clientBus);
    m_portalBus.reset();
    m_clientBus.reset();
    setPaletteDark(false);
}

void TestPortalPlatformBrightness::startPortal(PortalKind kind, uint scheme)
{
    if (kind == PortalKind::none) return;
    m_portal = std::make_unique<FakePortalSettings>();
    m_portal->kind = kind;
    m_portal->scheme = scheme;
    // The object is registered before the service name is claimed, so a client that finds the name
    // also finds the object behind it.
    QVERIFY(m_portalBus->registerObject(QString::fromLatin1(PortalPlatformBrightness::kPath), m_portal.get(),
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(m_portalBus->registerService(QString::fromLatin1(PortalPlatformBrightness::kService)));
}

void TestPortalPlatformBrightness::initialScheme_data()
{
    QTest::addColumn<PortalKind>("kind");
    QTest::addColumn<uint>("scheme");
    QTest::addColumn<bool>("paletteDark");
    QTest::addColumn<bool>("expectedDark");

    // Here palette and expectation differ, so the result can only come from the portal: 1 means
    // dark, 2 in the next row means light, and 0 or 7 further down leave the choice to the
    // palette.
    QTest::newRow("prefers dark, light palette") << PortalKind::readOne << 1u << false << true;
    QTest::newRow("prefers light, dark palette") << PortalKind::readOne << 2u << true << false;
    QTest::newRow("no preference: palette decides") << PortalKind::readOne << 0u << true << true;
    QTest::newRow("unknown value: palette decides") << PortalKind::readOne << 7u << false << false;
    // ReadOne fails with UnknownMethod, so dark on a light palette is reached only by falling back
    // to Read and unwrapping its double variant.
    QTest::newRow("older portal, Read only") << PortalKind::readOnly << 1u << false << true;
    QTest::newRow("setting missing: palette decides") << PortalKind::keyMissing << 1u << true << true;
    QTest::newRow("no portal: dark palette") << PortalKind::none << 0u << true << true;
    QTest::newRow("no portal: light palette") << PortalKind::none << 0u << false << false;
}

void TestPortalPlatformBrightness::initialScheme()
{
    QFETCH(PortalKind, kind);
    QFETCH(uint, scheme);
    QFETCH(bool, paletteDark);
    QFETCH(bool, expectedDark);

    setPaletteDark(paletteDark);
    startPortal(kind, scheme);
    PortalPlatformBrightness brightness(*m_clientBus);
    QCOMPARE(brightness.isDark(), paletteDark); // the palette decides until the portal answers
    runTask(brightness.refresh());
    QCOMPARE(brightness.isDark(), expectedDark);
}

void TestPortalPlatformBrightness::followsSettingChanged()
{
    startPortal(PortalKind::readOne, 2);
    PortalPlatformBrightness brightness(*m_clientBus);
    runTask(brightness.refresh());
    // Attached after refresh(), so the first answer is not counted, only later changes.
    QSignalSpy spy(&brightness, &PlatformBrightness::brightnessChanged);

    m_portal->change(kNamespace, kKey, 1);
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY(brightness.isDark());

    // Other settings, and a repeat of the same value, are no change.
    m_portal->change(kNamespace, u"accent-color"_s, 2);
    m_portal->change(u"org.gnome.desktop.interface"_s, kKey, 2);
    m_portal->change(kNamespace, kKey, 1);
    // The one change of the four that should count, from dark to light. The bus delivers one
    // sender's signals in order, so the earlier three have been handled by the time it arrives.
    // Had the accent-color 2 been taken as the scheme, the count would run on to 4: light, dark
    // again at the repeated 1, then light.
    m_portal->change(kNamespace, kKey, 2);
    QTRY_COMPARE(spy.count(), 2);
    QVERIFY(!brightness.isDark());
}

void TestPortalPlatformBrightness::followsPaletteWhileUndecided()
{
    startPortal(PortalKind::readOne, 0);
    PortalPlatformBrightness brightness(*m_clientBus);
    runTask(brightness.refresh());
    QSignalSpy spy(&brightness, &PlatformBrightness::brightnessChanged);

    setPaletteDark(true);
    // Compared without waiting: the palette change must be noticed during setPalette() itself,
    // unlike portal signals, which need the event loop.
    QCOMPARE(spy.count(), 1);
    QVERIFY(brightness.isDark());

    // Once the user states a preference, the palette no longer counts.
    m_portal->change(kNamespace, kKey, 2);
    QTRY_COMPARE(spy.count(), 2);
    // The palette is dark at this point, so it is moved to light and back to make two real
    // changes. Neither may emit, and the answer stays light although the palette ends dark.
    setPaletteDark(false);
    setPaletteDark(true);
    QCOMPARE(spy.count(), 2);
    QVERIFY(!brightness.isDark());
}

BREVANT_TEST_MAIN(TestPortalPlatformBrightness)
#include "tst_portal_platform_brightness.moc"
