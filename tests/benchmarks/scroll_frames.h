#pragma once

#include "percentile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <memory>

// The frames of a list scrolled step by step under X, each timed from the
// move to the frame on screen, and of each the move itself: the list laying
// out and filling its rows on the GUI thread before the frame is asked for.
//
// A window asks the platform for its next frame (QWindow::requestUpdate), and
// under X with no vertical sync the platform answers from a timer that waits
// QT_QPA_UPDATE_IDLE_TIME ms first (5 by default): that wait would sit in every
// timed frame without being drawing. The scroll benchmarks therefore set it to
// 0 before the application is made (useDrawingOnlyFrames() from the class's
// initMain()) unless the environment sets it: run one with
// QT_QPA_UPDATE_IDLE_TIME=5 for the platform's default. Qt reads the value
// once per process, so one run measures one setting; each line prints it.
//
// watchPhases(window) also splits each frame where the scene graph's render
// thread says it is: from the move's end to the sync (the polish and the
// hand-over), the sync, the render pass and the swap (a software rasteriser
// draws the frame when it is flushed for the swap, then hands the picture to
// the X server), and the GUI thread hearing of it. The frame is then timed
// to the swap's end on the render thread: the GUI thread waking up to hear
// that the frame is out is the benchmark's own wait, not drawing (it is
// printed as "heard"). Only the swap of a frame that synced after the move
// counts: rows made ahead of the view ask for frames of their own, and one
// of those still on its way when the move came used to be timed instead.
struct ScrollFrames
{
    QList<double> frameMs;
    QList<double> moveMs;

    static void useDrawingOnlyFrames()
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    }

    // The wait in force, for the result lines.
    static QByteArray updateIdleTime() { return qgetenv("QT_QPA_UPDATE_IDLE_TIME"); }

    // The render thread's stamps of one frame, in ns on `clock`; 0 until seen.
    enum Stamp { BeforeSync, AfterSync, Swapped, StampCount };
    struct Stamps
    {
        QElapsedTimer clock;
        std::array<std::atomic<qint64>, StampCount> at{};

        void mark(Stamp which)
        {
            // A swap counts only for a frame that synced after the move: a
            // frame still on its way when the move began does not show it.
            if (which == Swapped && at[AfterSync].load() == 0) return;
            qint64 unset = 0;
            at[which].compare_exchange_strong(unset, clock.nsecsElapsed());
        }
        void clear()
        {
            for (auto &stamp : at) stamp.store(0);
        }
    };
    // Per frame: to the sync, sync, render and swap, heard on the GUI thread.
    static constexpr int kPhaseCount = 4;
    std::array<QList<double>, kPhaseCount> phaseMs;
    // The frames timed to the GUI thread hearing of the swap (the measure without watchPhases).
    QList<double> heardFrameMs;
    // Swaps heard of frames that had synced before the move, not counted.
    int staleFrames = 0;
    // Shared with the render thread's handlers: they may run while the window goes.
    std::shared_ptr<Stamps> stamps;

    QList<QMetaObject::Connection> watching;

    ScrollFrames() = default;
    ScrollFrames(const ScrollFrames &) = delete;
    ScrollFrames &operator=(const ScrollFrames &) = delete;
    ~ScrollFrames()
    {
        for (const auto &connection : std::as_const(watching)) QObject::disconnect(connection);
    }

    void watchPhases(QQuickWindow *window)
    {
        stamps = std::make_shared<Stamps>();
        stamps->clock.start();
        const auto on = [this, window](auto signal, std::shared_ptr<Stamps> shared, Stamp which) {
            watching.append(QObject::connect(
                window, signal, window, [shared, which] { shared->mark(which); }, Qt::DirectConnection));
        };
        on(&QQuickWindow::beforeSynchronizing, stamps, BeforeSync);
        on(&QQuickWindow::afterSynchronizing, stamps, AfterSync);
        on(&QQuickWindow::frameSwapped, stamps, Swapped);
    }

    // The moves come one display frame apart (60 Hz), as a wheel or a flick
    // delivers them, so that what a frame leaves for the time before the next
    // (rows made ahead of the view, a frame they ask for) is not charged to
    // the next move. BREVANT_SCROLL_PACE_MS sets it; 0 moves as soon as the
    // last frame is out.
    static double paceMs()
    {
        bool ok = false;
        const double fromEnvironment = qEnvironmentVariable("BREVANT_SCROLL_PACE_MS").toDouble(&ok);
        return ok ? fromEnvironment : 1000.0 / 60;
    }
    QElapsedTimer sinceLastMove;

    // Runs `move`, then `waitForFrame`; records both times. False when no frame came.
    template<typename Move, typename WaitForFrame>
    bool step(Move &&move, WaitForFrame &&waitForFrame)
    {
        if (sinceLastMove.isValid()) {
            const qint64 leftMs = qint64(paceMs() - double(sinceLastMove.nsecsElapsed()) / 1e6);
            if (leftMs > 0) QTest::qWait(int(leftMs));
        }
        sinceLastMove.start();
        if (stamps) stamps->clear();
        const qint64 start = stamps ? stamps->clock.nsecsElapsed() : 0;
        QElapsedTimer frame;
        frame.start();
        move();
        moveMs.append(double(frame.nsecsElapsed()) / 1e6);
        if (!waitForFrame()) return false;
        if (!stamps) {
            frameMs.append(double(frame.nsecsElapsed()) / 1e6);
            return true;
        }
        // The swap heard may be of a frame that was on its way before the
        // move (one the last step's frame asked for again): wait for the next.
        while (stamps->at[Swapped].load() == 0) {
            ++staleFrames;
            if (!waitForFrame()) return false;
        }
        const double heardMs = double(frame.nsecsElapsed()) / 1e6;
        std::array<qint64, StampCount> at;
        for (int i = 0; i < StampCount; ++i) at[i] = stamps->at[i].load();
        const auto ms = [](qint64 from, qint64 to) { return double(to - from) / 1e6; };
        const double swappedMs = ms(start, at[Swapped]);
        frameMs.append(swappedMs);
        phaseMs[0].append(ms(start, at[BeforeSync]) - moveMs.last());
        phaseMs[1].append(ms(at[BeforeSync], at[AfterSync]));
        phaseMs[2].append(ms(at[AfterSync], at[Swapped]));
        phaseMs[3].append(heardMs - swappedMs);
        heardFrameMs.append(heardMs);
        return true;
    }

    // "N frames p50 … p95 … max … ms (the move on this thread p50 … p95 … max … ms; idle wait X ms)"
    QByteArray summary() const
    {
        return QString::asprintf("%lld frames p50 %.2f ms p95 %.2f ms max %.2f ms (the move on this thread p50 %.2f "
                                 "ms p95 %.2f ms max %.2f ms; QT_QPA_UPDATE_IDLE_TIME=%s; a move every %.1f ms)",
                                 qsizetype(frameMs.size()), percentile(frameMs, 0.5), percentile(frameMs, 0.95),
                                 percentile(frameMs, 1.0), percentile(moveMs, 0.5), percentile(moveMs, 0.95),
                                 percentile(moveMs, 1.0), updateIdleTime().constData(), paceMs())
                   .toUtf8() +
               phases();
    }

    // " [phases p50/p95 ms: to sync …, sync …, render+swap …, heard …; …]" once watched, else empty.
    QByteArray phases() const
    {
        if (!stamps) return {};
        static constexpr std::array<const char *, kPhaseCount> kNames{"to sync", "sync", "render+swap", "heard"};
        QByteArray line = " [phases p50/p95 ms:";
        for (int i = 0; i < kPhaseCount; ++i)
            line += QString::asprintf("%s %s %.2f/%.2f", i ? "," : "", kNames[i], percentile(phaseMs[i], 0.5),
                                      percentile(phaseMs[i], 0.95))
                        .toUtf8();
        return line + QString::asprintf("; frames to heard p50 %.2f p95 %.2f; %d earlier frames heard and passed over]",
                                        percentile(heardFrameMs, 0.5), percentile(heardFrameMs, 0.95), staleFrames)
                          .toUtf8();
    }
};
