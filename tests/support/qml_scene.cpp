/*
 * Builds a window from inline QML in an engine of its own, and drives windows with synthetic keys
 * and frame waits. Each load() first drops what an earlier one made, then creates a fresh engine
 * and succeeds once the window is exposed. The window must not outlive its engine, so both load()
 * and the destructor tear down through reset(). The static helpers keep no state and work on the
 * window they are given, whichever engine made it.
 */
#include "qml_scene.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

QmlScene::QmlScene() = default;

QmlScene::~QmlScene()
{
    reset();
}

bool QmlScene::load(QAnyStringView qml)
{
    reset();
    m_engine = std::make_unique<QQmlEngine>();
    // Set before anything is loaded, so that the engine does not make its network access manager
    // without the factory.
    if (m_networkFactory) m_engine->setNetworkAccessManagerFactory(m_networkFactory);
    m_engine->addImportPath(u"qrc:/"_s);
    QQmlComponent scene(m_engine.get());
    scene.setData(qml.toString().toUtf8(), QUrl(u"file:///brevant-test/scene.qml"_s));
    m_window.reset(qobject_cast<QQuickWindow *>(scene.create()));
    if (!m_window) {
        m_error = scene.errorString();
        return false;
    }
    // On this failure the window and engine stay in place until the next load() or reset().
    if (!QTest::qWaitForWindowExposed(m_window.get())) {
        m_error = u"the window was never exposed"_s;
        return false;
    }
    m_error.clear();
    return true;
}

void QmlScene::reset()
{
    m_window.reset();
    m_engine.reset();
}

QQuickWindow *QmlScene::loadAsRootView(QQmlApplicationEngine &engine, const QByteArray &qml, const QUrl &url)
{
    engine.loadData(qml, url);
    if (engine.rootObjects().isEmpty() || !engine.incubationController()) return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
}

void QmlScene::typeText(QWindow *window, const QString &text)
{
    for (const QChar ch : text) {
        // Letters and digits in ASCII share their value with Qt's key codes: 'a' becomes 'A', 65,
        // which is Qt::Key_A. A character such as '.' goes out as Key_unknown, and the event's
        // text alone carries it.
        const int key = ch.isLetterOrNumber() && ch.unicode() < 128 ? ch.toUpper().unicode()
                        : ch == u' '                                ? int(Qt::Key_Space)
                                                                    : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }
}

void QmlScene::replaceText(QWindow *window, const QString &text)
{
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    typeText(window, text);
}

bool QmlScene::waitForFrame(QQuickWindow *window, int timeoutMs)
{
    QEventLoop loop;
    bool drawn = false;
    // `loop` is the receiver as well as what the lambda stops: a swap queued after the timeout is
    // dropped with it and cannot write to the dead `drawn`.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &loop,
        [&loop, &drawn] {
            drawn = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    window->update();
    loop.exec();
    return drawn;
}

int QmlScene::framesDrawnWithin(QQuickWindow *window, int periodMs)
{
    int frames = 0;
    QObject watch;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &watch, [&frames] { ++frames; }, Qt::QueuedConnection);
    QTest::qWait(periodMs);
    return frames;
}
