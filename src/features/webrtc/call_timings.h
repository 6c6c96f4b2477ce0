#pragma once

#include <chrono>

// Every timer of the call layer in one place, so that tests can run a call
// in milliseconds. The defaults are the production values.
struct CallTimings
{
    // A connected call tells the other side it is still there this often.
    std::chrono::milliseconds heartbeatInterval = std::chrono::seconds(30);
    // A failed media connection is cleaned up this long after, unless it recovers.
    std::chrono::milliseconds failedCleanupDelay = std::chrono::seconds(3);
    // How long a cancelled session id is remembered, so that a late invitation
    // for it does not ring.
    std::chrono::milliseconds cancelledSessionsMemory = std::chrono::seconds(30);
    // The ids of passed-on invitations are wiped this long after the first one
    // recorded since the last wipe (the server repeats an invitation within it).
    std::chrono::milliseconds processedSessionsMemory = std::chrono::seconds(30);
    // An accepted conference invitation waits this long for another device of
    // the same user to have taken it.
    std::chrono::milliseconds conferenceDenialWait = std::chrono::seconds(1);
    // The conference socket must be open within this.
    std::chrono::milliseconds sfuReadyTimeout = std::chrono::seconds(15);
    // A conference the client created must be confirmed within this.
    std::chrono::milliseconds conferenceConfirmTimeout = std::chrono::seconds(10);
    // Remote tracks are subscribed in batches gathered over this while a conference starts.
    std::chrono::milliseconds subscriptionBatch = std::chrono::milliseconds(400);
    // The subscriptions are checked against the tracks on offer this often.
    std::chrono::milliseconds subscriptionAudit = std::chrono::seconds(10);
    // Per-connection statistics are sampled this often.
    std::chrono::milliseconds statisticsTick = std::chrono::seconds(3);
    // A video view waits this long after detaching its stream before it lets
    // the renderer go.
    std::chrono::milliseconds rendererReleaseDelay = std::chrono::milliseconds(50);
};
