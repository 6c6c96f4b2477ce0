/*
 * Reads, writes and deletes secrets, each through a QtKeychain job made for that one call. An
 * operation configures its job with makeJob(), awaits it through run() and only then looks at the
 * job's error. A missing entry is a normal outcome for reading and removing; other errors become
 * SecureStoreError.
 */
#include "platform/keychain_secure_store.h"

#include "core/utils/start_and_wait.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace {
template <typename JobT>
std::unique_ptr<JobT> makeJob(const QString &service, const QString &key)
{
    auto job = std::make_unique<JobT>(service);
    // By default a job deletes itself after finishing. Here the unique_ptr owns it, and the
    // callers read its error and text after the wait.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// The caller must keep the job alive until the task is done.
QCoro::Task<> run(QKeychain::Job *job)
{
    return startAndWaitFor(job, &QKeychain::Job::finished, [job] { job->start(); });
}
} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : m_service(std::move(service))
{
}

std::shared_ptr<KeychainSecureStore> KeychainSecureStore::shared()
{
    // Created on the first call, with the default service name.
    static const auto store = std::make_shared<KeychainSecureStore>();
    return store;
}

QCoro::Task<QString> KeychainSecureStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    // A key never stored reads as a null string, not as an error.
    if (job->error() == QKeychain::EntryNotFound) co_return QString();
    if (job->error() != QKeychain::NoError) throw SecureStoreError(job->errorString());
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) throw SecureStoreError(job->errorString());
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    // Removing a key that is not there succeeds, so removal can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreError(job->errorString());
}
