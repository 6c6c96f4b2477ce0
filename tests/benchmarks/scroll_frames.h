#pragma once

#include "percentile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QtGlobal>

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

    // Runs `move`, then `waitForFrame`; records both times. False when no frame came.
    template<typename Move, typename WaitForFrame>
    bool step(Move &&move, WaitForFrame &&waitForFrame)
    {
        QElapsedTimer frame;
        frame.start();
        move();
        moveMs.append(double(frame.nsecsElapsed()) / 1e6);
        if (!waitForFrame()) return false;
        frameMs.append(double(frame.nsecsElapsed()) / 1e6);
        return true;
    }

    // "N frames p50 … p95 … max … ms (the move on this thread p50 … p95 … max … ms; idle wait X ms)"
    QByteArray summary() const
    {
        return QString::asprintf("%lld frames p50 %.2f ms p95 %.2f ms max %.2f ms (the move on this thread p50 %.2f "
                                 "ms p95 %.2f ms max %.2f ms; QT_QPA_UPDATE_IDLE_TIME=%s)",
                                 qsizetype(frameMs.size()), percentile(frameMs, 0.5), percentile(frameMs, 0.95),
                                 percentile(frameMs, 1.0), percentile(moveMs, 0.5), percentile(moveMs, 0.95),
                                 percentile(moveMs, 1.0), updateIdleTime().constData())
            .toUtf8();
    }
};
