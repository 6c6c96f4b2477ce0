#include "features/webrtc/call_pipeline.h"
#include "process_memory.h"
#include "test_registry.h"

#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/resource.h>
#endif

// What a call's threads free after the call has ended goes back to the
// system once they have ended: a call's streaming threads let go of their
// buffers and caches as they wind down, after the engine's first trim.
class TestCallHeapReturn : public QObject
{
    Q_OBJECT

private slots:
    void memoryFreedAsTheCallsThreadsEndIsReturned();
    void picturesReuseTheirRoomInTheHeap();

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

// A call's pictures, 640 x 480 as the engine copies each into a video frame
// on a streaming thread, are neither mapped one by one nor handed back and
// faulted in again at every frame: the heap keeps room for the next one.
void TestCallHeapReturn::picturesReuseTheirRoomInTheHeap()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("glibc's own heap only");
#else
    const CallPipeline pipeline; // sets the heap up for calls
    constexpr int kPictures = 30;
    std::size_t mostMapped = 0;
    long faults = -1;
    std::thread streaming([&] {
        const auto picture = [] {
            QVideoFrame frame(QVideoFrameFormat(QSize(640, 480), QVideoFrameFormat::Format_YUV420P));
            if (frame.map(QVideoFrame::WriteOnly)) {
                for (int plane = 0; plane < frame.planeCount(); ++plane)
                    std::memset(frame.bits(plane), 0x80, std::size_t(frame.mappedBytes(plane)));
                frame.unmap();
            }
            return frame;
        };
        picture(); // the thread's arena grows once
        const std::size_t mappedBefore = mallinfo2().hblkhd;
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        for (int i = 0; i < kPictures; ++i) {
            const QVideoFrame held = picture();
            if (const std::size_t mapped = mallinfo2().hblkhd; mapped > mappedBefore)
                mostMapped = std::max(mostMapped, mapped - mappedBefore);
        }
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        faults = after.ru_minflt - before.ru_minflt;
    });
    streaming.join();
    QCOMPARE(mostMapped, std::size_t(0));
    // A picture spans about 130 pages.
    QVERIFY2(faults >= 0 && faults < kPictures * 8,
             qPrintable(QStringLiteral("%1 page faults for %2 pictures").arg(faults).arg(kPictures)));
#endif
}

BREVANT_TEST_GUILESS_MAIN(TestCallHeapReturn)
#include "tst_call_heap_return.moc"
