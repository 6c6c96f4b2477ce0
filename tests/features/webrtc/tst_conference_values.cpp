/*
 * Checks the value types of a conference against literal expectations, with no network or window.
 * Participants and rooms take their timestamps from a clock the tests hold still, then are
 * compared by field, by equality and by JSON key order. Peer data goes the other way, from JSON
 * text into structs, with wrongly typed fields expected to throw. The permission manager is driven
 * through its call order of initialize, add, remove and dispose while signal spies count what it
 * publishes. Each test builds its own objects, so the tests share nothing but the constants and
 * the JSON helper.
 */
#include "core/api/ordered_json_object.h"
#include "core/models/model_parse_error.h"
#include "features/webrtc/conference_permission.h"
#include "features/webrtc/conference_permission_manager.h"
#include "features/webrtc/room_info.h"
#include "features/webrtc/sfu_peer_info.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The 12 milliseconds matter: they show up as ".012" in the JSON texts below, so dropped
// milliseconds or missing zero padding would be noticed. UTC gives the trailing "Z" and keeps the
// result independent of the machine's time zone.
const QDateTime kConferenceTime(QDate(2026, 7, 8), QTime(9, 10, 11, 12), Qt::UTC);

using ParticipantChange = std::function<void(Participant &)>;

// Malformed text is not reported here: Qt hands back a null document, whose object() is empty, so
// a typo in a literal would act like "{}".
QJsonObject conferenceJson(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The full set a host is expected to hold. The comparisons are for equality, so a permission
// granted to hosts later has to be added here too.
const QSet<ConferencePermission> kAllConferencePermissions{
    ConferencePermission::muteOthers, ConferencePermission::kickOthers, ConferencePermission::manageScreenShare,
    ConferencePermission::manageRecording, ConferencePermission::promoteToHost};
} // namespace

// The values of a conference: its room, its members, the members the
// forwarding unit reports, and the host's permission table.
class TestConferenceValues : public QObject
{
    Q_OBJECT

private slots:
    void participantIsMadeWithDefaults();
    void participantCopyWithReplacesGivenFieldsOnly();
    // Qt Test pairs this slot with participantEquality by the "_data" suffix and runs that test
    // once for each row added here. Renaming one means renaming both.
    void participantEquality_data();
    void participantEquality();
    void participantToJsonInFieldOrder();
    void roomOfAConference();
    void roomIsEmptyByItsParticipantsOnly();
    void roomToJsonInFieldOrder();
    void sfuPeerInfo_data();
    void sfuPeerInfo();
    void sfuParticipantInfoStandsInTheSender();
    void permissionTexts();
    void permissionsBeforeInitializeAreOnlyRecorded();
    void hostKeepsItsPermissions();
    void removingPublishesEvenForAnUnknownId();
    void disposeEmptiesAndCloses();
};

void TestConferenceValues::participantIsMadeWithDefaults()
{
    // Has to stand before the participant is built, because joinedAt is not given and its default
    // is read from the clock at construction.
    ScopedClock clock(kConferenceTime);
    const Participant participant{.id = u"u2002"_s, .name = u"Bob"_s};
    QVERIFY(!participant.isMuted && !participant.isCameraOff && !participant.isScreenSharing);
    QVERIFY(!participant.isSpeaking && !participant.isHost && !participant.isLocal);
    QCOMPARE(participant.activeMedia, MediaType::video);
    QCOMPARE(participant.joinedAt, kConferenceTime);
    QCOMPARE(participant.avatar, std::nullopt);
    QCOMPARE(participant.connectionId, std::nullopt);
}

void TestConferenceValues::participantCopyWithReplacesGivenFieldsOnly()
{
    ScopedClock clock(kConferenceTime);
    const Participant original{.id = u"u2002"_s, .name = u"Bob"_s, .isSpeaking = true, .connectionId = u"c1"_s};
    // Moves the clock away from the join time before copying. Without this step, a copy that took
    // a fresh joinedAt from the clock would still compare equal to kConferenceTime and go
    // unnoticed.
    clock.advance(5000);
    const Participant copy = original.copyWith(
        {.name = u"Robert"_s, .avatar = u"/avatars/bob.png"_s, .isMuted = true, .isCameraOff = true, .isHost = true});
    QCOMPARE(copy.name, u"Robert"_s);
    QCOMPARE(copy.avatar, u"/avatars/bob.png"_s);
    QVERIFY(copy.isMuted && copy.isCameraOff && copy.isHost);
    // Kept: the copy is the same member, joined when they joined.
    QCOMPARE(copy.id, u"u2002"_s);
    // The changes passed in do not mention isSpeaking, so the original's true has to survive. If
    // an unset flag were read as false, this would fail.
    QVERIFY(copy.isSpeaking);
    QCOMPARE(copy.joinedAt, kConferenceTime);
    QCOMPARE(copy.connectionId, u"c1"_s);
    // With no field given nothing is replaced, so the copy equals its source even though the clock
    // has moved on.
    QCOMPARE(original.copyWith({}), original);
}

void TestConferenceValues::participantEquality_data()
{
    // Each row carries a function that alters one field, not a value, so a single test body can
    // cover fields of different types. A field added to Participant needs its own row to be
    // covered.
    QTest::addColumn<ParticipantChange>("change");

    // One millisecond is the smallest step QDateTime can hold, so a comparison rounded to seconds
    // would fail this row.
    QTest::newRow("joined a millisecond later")
        << ParticipantChange([](Participant &p) { p.joinedAt = p.joinedAt.addMSecs(1); });
    QTest::newRow("name") << ParticipantChange([](Participant &p) { p.name = u"Robert"_s; });
    // Assigning QString() puts a value into the optional, so this compares "no avatar" with "an
    // avatar that is empty text". The two must stay distinct.
    QTest::newRow("avatar absent vs empty") << ParticipantChange([](Participant &p) { p.avatar = QString(); });
    QTest::newRow("speaking") << ParticipantChange([](Participant &p) { p.isSpeaking = true; });
    QTest::newRow("local") << ParticipantChange([](Participant &p) { p.isLocal = true; });
    QTest::newRow("media") << ParticipantChange([](Participant &p) { p.activeMedia = MediaType::audio; });
    QTest::newRow("connection") << ParticipantChange([](Participant &p) { p.connectionId = u"c2"_s; });
}

// Every field counts, the join time included.
void TestConferenceValues::participantEquality()
{
    QFETCH(ParticipantChange, change);
    const Participant participant{.id = u"u2002"_s, .name = u"Bob"_s, .joinedAt = kConferenceTime};
    Participant other = participant;
    // Establishes that the untouched copy is equal, so the inequality checked below can come from
    // the row's change alone.
    QCOMPARE(other, participant);
    change(other);
    QVERIFY(other != participant);
}

void TestConferenceValues::participantToJsonInFieldOrder()
{
    const Participant participant{.id = u"u2002"_s, .name = u"Bob"_s, .isHost = true, .joinedAt = kConferenceTime};
    const OrderedJsonObject json = participant.toJson();
    // Order is part of the check. A plain QJsonObject sorts its keys and would put "activeMedia"
    // first, which is why the ordered type is asked for its keys.
    QCOMPARE(json.keys(), (QStringList{u"id"_s, u"name"_s, u"avatar"_s, u"isMuted"_s, u"isCameraOff"_s,
                                       u"isScreenSharing"_s, u"isSpeaking"_s, u"isHost"_s, u"isLocal"_s,
                                       u"activeMedia"_s, u"joinedAt"_s, u"connectionId"_s}));
    // Compares the exact bytes, which also settles that an absent avatar or connectionId is
    // written as null, not left out.
    QCOMPARE(json.toJsonText(),
             QByteArray(R"({"id":"u2002","name":"Bob","avatar":null,"isMuted":false,"isCameraOff":false,)"
                        R"("isScreenSharing":false,"isSpeaking":false,"isHost":true,"isLocal":false,)"
                        R"("activeMedia":"video","joinedAt":"2026-07-08T09:10:11.012Z","connectionId":null})"));
}

// What every room the client creates or joins looks like; only the ids differ.
void TestConferenceValues::roomOfAConference()
{
    // Holding the clock still gives the separate conference() calls below the same createdAt, so
    // elapsed time cannot make two otherwise equal rooms differ.
    ScopedClock clock(kConferenceTime);
    const RoomInfo room = RoomInfo::conference(u"conf_g1"_s, u"u1001"_s);
    QCOMPARE(room.roomId, u"conf_g1"_s);
    QCOMPARE(room.hostId, u"u1001"_s);
    QCOMPARE(room.name, u"群组通话"_s);
    QCOMPARE(room.type, ConferenceType::small);
    QCOMPARE(room.maxParticipants, 9);
    // The host is named by hostId but is not put among the participants. Whoever creates the room
    // has to append the host as a member separately.
    QVERIFY(room.participants.isEmpty());
    QVERIFY(!room.isLocked);
    QCOMPARE(room.createdAt, kConferenceTime);
    QCOMPARE(room.screenShareParticipantId, std::nullopt);
    QVERIFY(room.allowScreenShare && room.allowVoice && room.allowVideo);
    QCOMPARE(room.metadata, std::nullopt);
    QCOMPARE(room, RoomInfo::conference(u"conf_g1"_s, u"u1001"_s));
    QVERIFY(room != RoomInfo::conference(u"conf_g1"_s, u"u2002"_s));
}

void TestConferenceValues::roomIsEmptyByItsParticipantsOnly()
{
    RoomInfo room = RoomInfo::conference(u"conf_g1"_s, u"u1001"_s);
    // Lock, screen share and metadata are all set first, so that isEmpty() returning true shows
    // none of them counts as occupancy. Appending one participant then flips the result.
    room.isLocked = true;
    room.screenShareParticipantId = u"u1001"_s;
    room.metadata = QJsonObject{{u"topic"_s, u"plan"_s}};
    QVERIFY(room.isEmpty());
    room.participants.append(Participant{.id = u"u1001"_s, .name = u"Alice"_s});
    QVERIFY(!room.isEmpty());
}

void TestConferenceValues::roomToJsonInFieldOrder()
{
    ScopedClock clock(kConferenceTime);
    RoomInfo room = RoomInfo::conference(u"conf_g1"_s, u"u1001"_s);
    room.participants.append(Participant{.id = u"u1001"_s, .name = u"Alice"_s, .isHost = true, .isLocal = true});
    const OrderedJsonObject json = room.toJson();
    QCOMPARE(json.keys(), (QStringList{u"roomId"_s, u"name"_s, u"type"_s, u"maxParticipants"_s, u"participants"_s,
                                       u"hostId"_s, u"isLocked"_s, u"createdAt"_s, u"screenShareParticipantId"_s,
                                       u"allowScreenShare"_s, u"allowVoice"_s, u"allowVideo"_s, u"metadata"_s}));
    // The conversion to QJsonObject loses the field order, so the order is checked above and the
    // values are looked up by key from here on.
    const QJsonObject object = json.toJsonObject();
    QCOMPARE(object.value(u"type"_s).toString(), u"small"_s);
    QCOMPARE(object.value(u"createdAt"_s).toString(), u"2026-07-08T09:10:11.012Z"_s);
    // isNull() is true for a key that is present with null and false for a missing key, whose
    // value is undefined. This therefore also requires the key to be written.
    QVERIFY(object.value(u"screenShareParticipantId"_s).isNull());
    QVERIFY(object.value(u"metadata"_s).isNull());
    QCOMPARE(object.value(u"participants"_s).toArray().size(), 1);
    // The nested member must match its own toJson(), so the room adds or drops nothing. The member
    // format itself is pinned by participantToJsonInFieldOrder.
    QCOMPARE(object.value(u"participants"_s).toArray().at(0).toObject(),
             room.participants.at(0).toJson().toJsonObject());
}

void TestConferenceValues::sfuPeerInfo_data()
{
    QTest::addColumn<QByteArray>("json");
    // When false, the row expects a ModelParseError and the remaining columns are mere fillers,
    // since the test returns before fetching them.
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<bool>("isHost");
    QTest::addColumn<QStringList>("tracks");

    // Track entries are turned into text one by one: the number 7 becomes "7", next to "a", which
    // stays as it is. Missing name, avatar and isHost fall back to empty text and false.
    QTest::newRow("only an id and tracks [7, \"a\"]")
        << QByteArray(R"({"id":"u2002","tracks":[7,"a"]})") << true << u"u2002"_s << QString() << QString() << false
        << QStringList{u"7"_s, u"a"_s};
    // A "tracks" value that is not an array is tolerated and yields an empty list. The text is not
    // split at its comma.
    QTest::newRow("\"tracks\" as a text gives none") << QByteArray(R"({"id":"u2002","tracks":"a,b"})") << true
                                                     << u"u2002"_s << QString() << QString() << false << QStringList{};
    QTest::newRow("everything") << QByteArray(R"({"id":"u1","name":"Ann","avatar":"/a.png","isHost":true,
        "tracks":["t1","t2"]})") << true
                                << u"u1"_s << u"Ann"_s << u"/a.png"_s << true << QStringList{u"t1"_s, u"t2"_s};
    QTest::newRow("nothing") << QByteArray("{}") << true << QString() << QString() << QString() << false
                             << QStringList{};
    QTest::newRow("nulls stand for missing") << QByteArray(R"({"id":null,"name":null,"isHost":null})") << true
                                             << QString() << QString() << QString() << false << QStringList{};
    // Unlike track entries, a name is not converted: the number 5 is refused, and the valid id
    // beside it does not rescue the object.
    QTest::newRow("a number for a name") << QByteArray(R"({"id":"u1","name":5})") << false << QString() << QString()
                                         << QString() << false << QStringList{};
    QTest::newRow("a text for isHost") << QByteArray(R"({"id":"u1","isHost":"yes"})") << false << QString() << QString()
                                       << QString() << false << QStringList{};
}

void TestConferenceValues::sfuPeerInfo()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, parses);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // The parse must be expected to throw before any result is compared, so failing rows are dealt
    // with here and leave early.
    if (!parses) {
        QVERIFY_THROWS_EXCEPTION(ModelParseError, SfuPeerInfo::fromJson(object));
        return;
    }
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, avatar);
    QFETCH(bool, isHost);
    QFETCH(QStringList, tracks);
    const SfuPeerInfo expected{.id = id, .name = name, .avatar = avatar, .isHost = isHost, .tracks = tracks};
    QCOMPARE(SfuPeerInfo::fromJson(object), expected);
}

// A joined member without "id" is the frame's sender; one that names itself keeps its id.
void TestConferenceValues::sfuParticipantInfoStandsInTheSender()
{
    QCOMPARE(
        SfuParticipantInfo::fromJson(conferenceJson(R"({"name":"Carol"})"), u"u3003"_s),
        (SfuParticipantInfo{.id = u"u3003"_s, .name = u"Carol"_s, .avatar = QString(), .isHost = false, .tracks = {}}));
    // The sender passed as second argument is a fallback for the id alone, so "u4004" wins over
    // "u3003".
    QCOMPARE(SfuParticipantInfo::fromJson(conferenceJson(R"({"id":"u4004","tracks":[1]})"), u"u3003"_s).id, u"u4004"_s);
    // An array for the avatar is a type error even though the sender's id could fill in for the
    // missing one.
    QVERIFY_THROWS_EXCEPTION(ModelParseError,
                             SfuParticipantInfo::fromJson(conferenceJson(R"({"avatar":[]})"), u"u3003"_s));
}

void TestConferenceValues::permissionTexts()
{
    QCOMPARE(conferencePermissionText(ConferencePermission::muteOthers), u"ConferencePermission.muteOthers"_s);
    QCOMPARE(conferencePermissionText(ConferencePermission::promoteToHost), u"ConferencePermission.promoteToHost"_s);
    // The name is the bare enumerator, while the text above carries the "ConferencePermission."
    // prefix. The two are not interchangeable.
    QCOMPARE(conferencePermissionName(ConferencePermission::manageScreenShare), u"manageScreenShare"_s);
}

// A client that only joined conferences never opened the streams: members
// are recorded with no permissions, and nothing is published.
void TestConferenceValues::permissionsBeforeInitializeAreOnlyRecorded()
{
    Conference::PermissionManager manager;
    QSignalSpy permissions(&manager, &Conference::PermissionManager::permissionsChanged);
    QSignalSpy flags(&manager, &Conference::PermissionManager::flagsChanged);
    manager.addParticipant(u"u2002"_s);
    // Removing an id that was never added is harmless at this stage and, as the spies show, silent
    // as well.
    manager.removeParticipant(u"u3003"_s);
    QVERIFY(!manager.hasStreams());
    QCOMPARE(manager.permissions().value(u"u2002"_s), QSet<ConferencePermission>{});
    // Needed beside the comparison above, because value() also gives an empty set for an absent
    // key. This is what shows that the member was recorded.
    QVERIFY(manager.permissions().contains(u"u2002"_s));
    QCOMPARE(permissions.size(), 0);
    QCOMPARE(flags.size(), 0);
}

// addParticipant leaves a known id alone: the host, added as a member after
// initialize, keeps its five permissions.
void TestConferenceValues::hostKeepsItsPermissions()
{
    Conference::PermissionManager manager;
    // The spies are attached before initialize() because a spy counts only what is emitted after
    // it is made, and initialize's own publication is part of the count.
    QSignalSpy permissions(&manager, &Conference::PermissionManager::permissionsChanged);
    QSignalSpy flags(&manager, &Conference::PermissionManager::flagsChanged);
    manager.initialize(u"u1001"_s);
    QCOMPARE(permissions.size(), 1);
    QCOMPARE(manager.permissions().value(u"u1001"_s), kAllConferencePermissions);

    manager.addParticipant(u"u1001"_s);
    QCOMPARE(manager.permissions().value(u"u1001"_s), kAllConferencePermissions);
    // Still 1 from initialize(): adding a known id changes nothing and publishes nothing.
    QCOMPARE(permissions.size(), 1);

    manager.addParticipant(u"u2002"_s);
    QCOMPARE(permissions.size(), 2);
    // This one comes from adding u2002. Neither initialize() nor adding the host again published
    // flags, otherwise the count would be higher.
    QCOMPARE(flags.size(), 1);
    const auto published = permissions.last().at(0).value<Conference::PermissionManager::Permissions>();
    QCOMPARE(published.value(u"u1001"_s), kAllConferencePermissions);
    QCOMPARE(published.value(u"u2002"_s), QSet<ConferencePermission>{});
    // The new member's flag starts as false, and the host has no entry in the published flags at
    // all.
    QCOMPARE(flags.last().at(0).value<Conference::PermissionManager::Flags>(),
             (Conference::PermissionManager::Flags{{u"u2002"_s, false}}));
}

void TestConferenceValues::removingPublishesEvenForAnUnknownId()
{
    Conference::PermissionManager manager;
    manager.initialize(u"u1001"_s);
    // Attached after initialize() on purpose, so the counts of 1 below belong to the removal
    // alone.
    QSignalSpy permissions(&manager, &Conference::PermissionManager::permissionsChanged);
    QSignalSpy flags(&manager, &Conference::PermissionManager::flagsChanged);
    manager.removeParticipant(u"u9999"_s);
    QCOMPARE(permissions.size(), 1);
    QCOMPARE(flags.size(), 1);
    // The unknown id leaves the table as it was, with the host as its one entry, although both
    // signals were sent.
    QCOMPARE(manager.permissions().keys(), QStringList{u"u1001"_s});
}

void TestConferenceValues::disposeEmptiesAndCloses()
{
    Conference::PermissionManager manager;
    manager.initialize(u"u1001"_s);
    manager.addParticipant(u"u2002"_s);
    manager.dispose();
    QVERIFY(manager.permissions().isEmpty());
    QVERIFY(manager.unmuteRequested().isEmpty() && manager.handRaised().isEmpty());
    // Made after dispose(), so anything dispose() itself may publish is not counted. What is
    // checked is that a later addParticipant() no longer publishes, although the manager had been
    // initialized.
    QSignalSpy permissions(&manager, &Conference::PermissionManager::permissionsChanged);
    manager.addParticipant(u"u3003"_s);
    QCOMPARE(permissions.size(), 0);
}

BREVANT_TEST_GUILESS_MAIN(TestConferenceValues)
#include "tst_conference_values.moc"
