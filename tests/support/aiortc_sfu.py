#!/usr/bin/python3
"""A forwarding unit for one client, played by aiortc.

The test that runs this script owns the client's WebSocket to the conference
endpoint and passes the frames along:
  stdin:  one line per frame the client sent, as the client wrote it, or a
          command of the test's own ({"control": "addMember", "member": <spec>}
          or {"control": "removeMember", "owner": <id>});
  stdout: one JSON object per line, either {"send": <frame>} for the test to
          send to the client, or {"event": <name>, ...} for the test to read.

It answers conferenceCreate/conferenceJoin with the confirmation, a peerList
of the scripted members and their trackAvailable frames; answers the
client's offer; adds the client's candidates; answers trackSubscribe and
trackSubscribeBatch with a new offer on the same connection carrying
"a=msid:<owner> <track>" per subscribed track (test sources: a flat picture
of the owner's brightness, a tone); counts the frames it decodes from the
client's own media; reports how the connection stood when conferenceLeave
arrived.

Usage: aiortc_sfu.py --member u2:a2/audio,v2/video:200 --member u3:v3/video:60
(owner, its tracks as id/kind, the luma of its picture).
"""

import argparse
import asyncio
import dataclasses
import fractions
import json
import math
import struct
import sys
import time

import aioice.ice
import aiortc.rtcpeerconnection
from aiortc import (
    RTCConfiguration,
    RTCPeerConnection,
    RTCSessionDescription,
)
from aiortc.codecs import CODECS
from aiortc.mediastreams import AudioStreamTrack, MediaStreamError, VideoStreamTrack
from aiortc.sdp import candidate_from_sdp
from av import AudioFrame, VideoFrame

UNIT = "sfu"
VIDEO_SIZE = (320, 240)
TONE_HZ = 440
AUDIO_RATE = 48000
AUDIO_PTIME = 0.020


# aioice leaves loopback out of its host candidates; the client under test
# offers only 127.0.0.1, so this unit must gather it too (and nothing else:
# the test runs in a private network namespace or on loopback).
def loopback_only_host_addresses(use_ipv4, use_ipv6):
    return ["127.0.0.1"] if use_ipv4 else []


aioice.ice.get_host_addresses = loopback_only_host_addresses


class Negotiated(list):
    """The codecs a line agreed on, payload types included."""


# aiortc builds every line of a new offer from its own codec table, so a line
# already negotiated comes back with other payload types (opus 96 where the
# client's 111 was agreed); payload types must not change within a session,
# and webrtcbin refuses such a line. Lines marked Negotiated keep theirs.
_filter_preferred_codecs = aiortc.rtcpeerconnection.filter_preferred_codecs


def keep_negotiated_codecs(codecs, preferred):
    if isinstance(preferred, Negotiated):
        return list(preferred)
    return _filter_preferred_codecs(codecs, preferred)


aiortc.rtcpeerconnection.filter_preferred_codecs = keep_negotiated_codecs


def emit(obj):
    sys.stdout.write(json.dumps(obj, separators=(",", ":")) + "\n")
    sys.stdout.flush()


def send(frame_type, sender_id, payload=None):
    frame = {"type": frame_type, "senderId": sender_id}
    if payload is not None:
        frame["payload"] = payload
    emit({"send": frame})


def event(name, **fields):
    emit(dict(event=name, **fields))


class FlatPicture(VideoStreamTrack):
    """A picture of one brightness (grey), so the receiver can tell owners apart."""

    def __init__(self, track_id, luma):
        super().__init__()
        self._id = track_id
        self._luma = luma

    async def recv(self):
        pts, time_base = await self.next_timestamp()
        frame = VideoFrame(width=VIDEO_SIZE[0], height=VIDEO_SIZE[1], format="yuv420p")
        for index, plane in enumerate(frame.planes):
            plane.update(bytes([self._luma if index == 0 else 128]) * plane.buffer_size)
        frame.pts = pts
        frame.time_base = time_base
        return frame


class Tone(AudioStreamTrack):
    # One second of the tone: a whole number of periods, so it repeats seamlessly.
    SECOND = b"".join(
        struct.pack("<h", int(8000 * math.sin(2 * math.pi * TONE_HZ * i / AUDIO_RATE))) for i in range(AUDIO_RATE)
    )

    def __init__(self, track_id):
        super().__init__()
        self._id = track_id
        self._sample = 0

    async def recv(self):
        if self.readyState != "live":
            raise MediaStreamError
        samples = int(AUDIO_PTIME * AUDIO_RATE)
        if hasattr(self, "_timestamp"):
            self._timestamp += samples
            await asyncio.sleep(self._start + self._timestamp / AUDIO_RATE - time.time())
        else:
            self._start = time.time()
            self._timestamp = 0
        start = (self._sample % AUDIO_RATE) * 2
        pcm = Tone.SECOND[start:start + samples * 2]
        self._sample += samples
        frame = AudioFrame(format="s16", layout="mono", samples=samples)
        frame.planes[0].update(pcm)
        frame.pts = self._timestamp
        frame.sample_rate = AUDIO_RATE
        frame.time_base = fractions.Fraction(1, AUDIO_RATE)
        return frame


class Member:
    def __init__(self, spec):
        # "<owner>:<track>/<kind>,...:<luma>"
        owner, tracks, luma = spec.split(":")
        self.owner = owner
        self.luma = int(luma)
        self.tracks = [tuple(each.split("/")) for each in tracks.split(",")]


class Unit:
    def __init__(self, members):
        self.members = members
        self.room_id = None
        self.pc = None
        self.pending_candidates = []
        self.answered = False  # the client's own offer has been answered
        self.sent_tracks = set()  # tracks offered to the client
        self.wanted = []  # subscribed, not offered yet
        self.negotiating = False
        self.answer_waiter = None
        self.received = {}  # kind -> frames decoded from the client
        self.last_media_at = 0.0

    def track(self, track_id):
        for member in self.members:
            for each, kind in member.tracks:
                if each == track_id:
                    return member, kind
        return None, None

    async def handle(self, frame):
        kind = frame.get("type")
        payload = frame.get("payload")
        event("frame", type=kind)
        if kind in ("conferenceCreate", "conferenceJoin"):
            self.room_id = frame.get("roomId")
            confirmation = "conferenceCreated" if kind == "conferenceCreate" else "conferenceJoined"
            send(confirmation, UNIT, {"roomId": self.room_id})
            send("peerList", UNIT, self.peer_list())
            for member in self.members:
                self.announce(member)
        elif kind == "peerSync":
            send("peerList", UNIT, self.peer_list())
        elif kind == "offer":
            await self.answer(payload["sdp"])
        elif kind == "answer":
            if self.answer_waiter and not self.answer_waiter.done():
                self.answer_waiter.set_result(payload["sdp"])
            else:
                event("error", message="an answer with no offer out")
        elif kind == "iceCandidate":
            await self.add_candidate(payload)
        elif kind == "trackSubscribe":
            self.subscribe([payload["trackId"]])
        elif kind == "trackSubscribeBatch":
            self.subscribe(payload["trackIds"])
        elif kind == "conferenceLeave":
            state = self.pc.connectionState if self.pc else "none"
            since = time.monotonic() - self.last_media_at if self.last_media_at else -1
            event("left", connectionState=state, mediaAgoMs=int(since * 1000))

    def control(self, command):
        # From the test, not the client: members who come or go meanwhile.
        if command.get("control") == "addMember":
            member = Member(command["member"])
            self.members.append(member)
            send("participantJoined", member.owner, self.record(member))
            self.announce(member)
        elif command.get("control") == "removeMember":
            member = next(m for m in self.members if m.owner == command["owner"])
            self.members.remove(member)
            send("participantLeft", member.owner)
            send("trackRemoved", member.owner,
                 {"trackIds": [track_id for track_id, _ in member.tracks], "ownerId": member.owner})

    def announce(self, member):
        for track_id, track_kind in member.tracks:
            send("trackAvailable", member.owner, {"trackId": track_id, "kind": track_kind, "ownerId": member.owner})

    @staticmethod
    def record(member):
        return {"id": member.owner, "name": member.owner, "avatar": "", "isHost": False,
                "tracks": [track_id for track_id, _ in member.tracks]}

    def peer_list(self):
        return [self.record(m) for m in self.members]

    async def answer(self, sdp):
        if self.pc is None:
            self.pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))

            @self.pc.on("connectionstatechange")
            def on_state():
                event("connectionState", state=self.pc.connectionState)

            @self.pc.on("track")
            def on_track(track):
                asyncio.ensure_future(self.count(track))

        try:
            await self.pc.setRemoteDescription(RTCSessionDescription(sdp=sdp, type="offer"))
            await self.pc.setLocalDescription(await self.pc.createAnswer())
        except Exception as error:  # reported to the test, which fails on it
            event("error", message="answering the client's offer: %r" % error)
            return
        self.keep_negotiated()
        send("answer", UNIT, {"type": "answer", "sdp": self.pc.localDescription.sdp})
        for candidate in self.pending_candidates:
            await self.add_candidate(candidate)
        self.pending_candidates = []
        self.answered = True
        event("answered")
        self.start_negotiation()

    async def add_candidate(self, payload):
        if self.pc is None or self.pc.remoteDescription is None:
            self.pending_candidates.append(payload)
            return
        line = payload.get("candidate") or ""
        if not line:
            return
        candidate = candidate_from_sdp(line.split(":", 1)[1] if line.startswith("candidate:") else line)
        # Every line of the bundle shares the first line's transport.
        candidate.sdpMid = self.pc.getTransceivers()[0].mid
        candidate.sdpMLineIndex = 0
        await self.pc.addIceCandidate(candidate)

    async def count(self, track):
        kind = track.kind
        while True:
            try:
                await track.recv()
            except MediaStreamError:
                return
            self.last_media_at = time.monotonic()
            self.received[kind] = self.received.get(kind, 0) + 1
            if self.received[kind] % 10 == 0:
                event("received", kind=kind, frames=self.received[kind])

    def subscribe(self, track_ids):
        for track_id in track_ids:
            member, _ = self.track(track_id)
            if member is None:
                event("error", message="subscribed to unknown track " + track_id)
            elif track_id not in self.sent_tracks and track_id not in self.wanted:
                self.wanted.append(track_id)
        event("subscribed", trackIds=track_ids)
        self.start_negotiation()

    def start_negotiation(self):
        if self.answered and self.wanted and not self.negotiating:
            self.negotiating = True
            asyncio.ensure_future(self.negotiate())

    def codec_for(self, kind):
        # One payload type per codec across the bundle: the client tells the
        # lines' media apart by payload type within its one RTP session, so a
        # new line reuses the type its codec was agreed under, or takes one
        # that no other line uses.
        wanted = "video/vp8" if kind == "video" else "audio/opus"
        used = {}
        for transceiver in self.pc.getTransceivers():
            if isinstance(transceiver._preferred_codecs, Negotiated):
                codecs = transceiver._preferred_codecs
            else:
                codecs = transceiver._codecs if transceiver.mid is not None else []
            for codec in codecs:
                used[codec.payloadType] = codec.mimeType.lower()
        base = next(c for c in CODECS[kind] if c.mimeType.lower() == wanted)
        agreed = [pt for pt, mime in used.items() if mime == wanted]
        if agreed:
            payload_type = agreed[0]
        elif base.payloadType not in used:
            payload_type = base.payloadType
        else:
            payload_type = next(pt for pt in range(96, 128) if pt not in used)
        return Negotiated([dataclasses.replace(base, payloadType=payload_type)])

    async def dtls_started(self):
        dtls = self.pc.getTransceivers()[0]._transport
        while dtls.state == "new":
            await asyncio.sleep(0.01)

    def keep_negotiated(self):
        for transceiver in self.pc.getTransceivers():
            if transceiver.mid is not None:
                transceiver._preferred_codecs = Negotiated(transceiver._codecs)

    def share_bundle_transport(self, transceiver):
        # aiortc gives each new transceiver an ICE and DTLS transport of its
        # own, with fresh ICE credentials; the client bundles every line on
        # the first one and expects the bundle's credentials and fingerprint
        # in each line of a new offer.
        main = self.pc.getTransceivers()[0]._transport
        own = transceiver._transport
        if own is main:
            return
        transceiver.sender.setTransport(main)
        transceiver.receiver.setTransport(main)
        transceiver._transport = main
        transceiver._bundled = True
        self.pc._RTCPeerConnection__dtlsTransports.discard(own)
        self.pc._RTCPeerConnection__iceTransports.discard(own.transport)

    async def negotiate(self):
        try:
            while self.wanted:
                batch, self.wanted = self.wanted, []
                for track_id in batch:
                    member, kind = self.track(track_id)
                    source = FlatPicture(track_id, member.luma) if kind == "video" else Tone(track_id)
                    transceiver = self.pc.addTransceiver(source, direction="sendonly")
                    transceiver.sender._stream_id = member.owner
                    transceiver._preferred_codecs = self.codec_for(kind)
                    self.share_bundle_transport(transceiver)
                    self.sent_tracks.add(track_id)
                await self.pc.setLocalDescription(await self.pc.createOffer())
                self.answer_waiter = asyncio.get_running_loop().create_future()
                send("offer", UNIT, {"type": "offer", "sdp": self.pc.localDescription.sdp})
                event("offered", trackIds=batch)
                sdp = await asyncio.wait_for(self.answer_waiter, 10)
                # As a slower unit would: the handshake has started in the
                # role the first answer gave, and the client's answer to this
                # offer must keep that role.
                await asyncio.wait_for(self.dtls_started(), 10)
                try:
                    await self.pc.setRemoteDescription(RTCSessionDescription(sdp=sdp, type="answer"))
                except Exception as error:
                    event("answerRefused", message=repr(error))
                    return
                self.keep_negotiated()
                event("answerAccepted", trackIds=batch)
        except Exception as error:
            event("error", message="offering subscribed tracks: %r" % error)
        finally:
            self.negotiating = False


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--member", action="append", default=[])
    arguments = parser.parse_args()
    unit = Unit([Member(spec) for spec in arguments.member])

    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    event("ready")
    while True:
        line = await reader.readline()
        if not line:
            break
        line = line.strip()
        if not line:
            continue
        try:
            frame = json.loads(line)
        except ValueError:
            event("error", message="not JSON: %r" % line[:80])
            continue
        if "control" in frame:
            unit.control(frame)
        else:
            await unit.handle(frame)
    if unit.pc is not None:
        await unit.pc.close()


if __name__ == "__main__":
    asyncio.run(main())
