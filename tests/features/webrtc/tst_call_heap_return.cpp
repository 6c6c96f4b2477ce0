#include "features/webrtc/call_pipeline.h"
#include "process_memory.h"
#include "test_registry.h"

#include <QTest>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// What a call's threads free after the call has ended goes back to the
// system once they have ended: a call's streaming threads let go of their
// buffers and caches as they wind down, after the engine's first trim.
class TestCallHeapReturn : public QObject
{
    Q_OBJECT

private slots:
    void memoryFreedAsTheCallsThreadsEndIsReturned();

private:
    // A thread of a finished call: it holds `blocks` blocks of `blockBytes`,
    // each followed by a small block that stays, so that what it frees lies
    // between blocks in use and only a trim can hand it back. It frees the
    // large ones and ends once told to.
    class CallThread
    {
    public:
        static constexpr std::size_t kBlockBytes = 60 * 1024;
        static constexpr int kBlocks = 300;

        CallThread()
            : m_thread([this] { run(); })
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_holding; });
        }
        ~CallThread()
        {
            finish();
            for (void *kept : m_kept) std::free(kept);
        }
        void finish()
        {
            {
                const std::lock_guard lock(m_mutex);
                m_finish = true;
            }
            m_changed.notify_all();
            if (m_thread.joinable()) m_thread.join();
        }

    private:
        void run()
        {
            std::vector<void *> freed;
            for (int i = 0; i < kBlocks; ++i) {
                auto *block = static_cast<char *>(std::malloc(kBlockBytes));
                std::memset(block, 1, kBlockBytes);
                freed.push_back(block);
                m_kept.push_back(std::malloc(64));
            }
            std::unique_lock lock(m_mutex);
            m_holding = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_finish; });
            for (void *block : freed) std::free(block);
        }

        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_holding = false;
        bool m_finish = false;
        std::vector<void *> m_kept;
        std::thread m_thread;
    };
};

void TestCallHeapReturn::memoryFreedAsTheCallsThreadsEndIsReturned()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("glibc's own heap only");
#endif
    CallThread thread;
    const qint64 holding = ProcessMemory::statusKiB("RssAnon");
    // The call's elements are gone: the engine hands back what is free now,
    // while the thread still holds its blocks.
    const int returns = CallPipeline::heapReturns();
    CallPipeline::returnFreedMemory();
    QTRY_COMPARE(CallPipeline::heapReturns(), returns + 1);
    thread.finish();
    // About 17 MiB freed between blocks in use, once the thread has ended.
    constexpr qint64 kReturnedKiB = 12 * 1024;
    QTRY_VERIFY2_WITH_TIMEOUT(ProcessMemory::statusKiB("RssAnon") < holding - kReturnedKiB,
                              qPrintable(QStringLiteral("resident %1 kB, %2 kB while the thread held its blocks")
                                             .arg(ProcessMemory::statusKiB("RssAnon"))
                                             .arg(holding)),
                              5000);
}

BREVANT_TEST_GUILESS_MAIN(TestCallHeapReturn)
#include "tst_call_heap_return.moc"
