/*
 * Merges change requests into single delayed changed() signals. The setters store their value and
 * request a notification; an open batch merely records the request, and otherwise a single-shot
 * timer starts, whose timeout emits the signal.
 */
#include "core/providers/base_provider.h"

#include <QTimer>

using namespace Qt::StringLiterals;

BaseProvider::BaseProvider(QObject *parent)
    : BaseProvider(BaseProviderTimings{}, parent)
{
}

BaseProvider::BaseProvider(BaseProviderTimings timings, QObject *parent)
    : QObject(parent)
    , m_notifyTimer(new QTimer(this))
{
    m_notifyTimer->setSingleShot(true);
    m_notifyTimer->setInterval(timings.notifyDelay);
    connect(m_notifyTimer, &QTimer::timeout, this, &BaseProvider::changed);
}

BaseProvider::~BaseProvider() = default;

void BaseProvider::setLoading(bool loading)
{
    m_isLoading = loading;
    notifyListeners();
}

void BaseProvider::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    notifyListeners();
}

void BaseProvider::notifyListeners()
{
    if (m_batchDepth > 0) {
        m_notifyPending = true;
        return;
    }
    scheduleNotification();
}

void BaseProvider::scheduleNotification()
{
    // A running timer is not restarted: a steady stream of changes must not
    // keep listeners waiting for longer than one delay.
    if (!m_notifyTimer->isActive()) m_notifyTimer->start();
}

BaseProvider::NotificationBatch::NotificationBatch(BaseProvider &provider)
    : m_provider(&provider)
{
    ++provider.m_batchDepth;
}

BaseProvider::NotificationBatch::~NotificationBatch()
{
    if (!m_provider) return;
    // With two nested batches, the inner one lowers the depth from 2 to 1 and returns; the outer
    // one reaches 0 and starts the timer if a request came.
    if (--m_provider->m_batchDepth > 0 || !m_provider->m_notifyPending) return;
    m_provider->m_notifyPending = false;
    m_provider->scheduleNotification();
}

QString BaseProvider::errorTextOf(std::exception_ptr error)
{
    try {
        // The error must not be null, as rethrowing a null exception_ptr is undefined. Handlers
        // are tried in order, so a TextError gives its message() first.
        std::rethrow_exception(error);
    } catch (const TextError &textError) {
        return textError.message();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return u"Unknown error"_s;
    }
}
