#pragma once

#include <QStringList>

class SignalingService;

// Sets every callback of `signaling` to append one line to `lines` (which
// must outlive the callbacks), missing values written as "none":
//   "onIncomingCall <sender> <session>" (and the other eight message callbacks)
//   "onOffer <sender> sdp=<sdp> type=<type>" (and onAnswer)
//   "onIceCandidate <sender> candidate=<text> sdpMid=<mid> index=<index>"
//   "onMediaStateChange <sender> muted=<bool> cameraOff=<bool>"
//   "onMediaStateSnapshot room=<room id> <the states as compact JSON>"
void recordSignals(SignalingService &signaling, QStringList &lines);
