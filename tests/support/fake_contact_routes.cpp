/*
 * Keeps a small address book in memory and answers the contact and friend-request routes from it.
 * The constructor registers one handler per route; a reply set with setReply() takes the place of
 * the route's method, which otherwise reads or changes the stored lists. An application through
 * friendApply() becomes a pending entry in m_requests, friendApplyAnswer() turns an accepted one
 * into a contact for each side through makeContact(), and contactPage() then lists those. Both
 * friend-request steps also push a frame to the other user. A contact with an empty ownerId counts
 * as everybody's.
 */
#include "fake_contact_routes.h"

#include "core/models/iso_date_time.h"
#include "core/utils/clock.h"
#include "fake_brevant_server.h"
#include "fake_server_frames.h"
#include "fake_websocket_endpoint.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kDefaultContactPageSize = 100;
constexpr int kDefaultFriendRequestPageSize = 20;

// A record's time as the client would read it; the epoch for a missing or unreadable one.
IsoDateTime recordTime(const QJsonValue &value)
{
    return IsoDateTime::parse(value.toString()).value_or(IsoDateTime());
}

QString nowText()
{
    return IsoDateTime::fromDateTime(now()).toString();
}

FakeResponse resultsReply(const QList<QJsonObject> &records)
{
    QJsonArray results;
    for (const QJsonObject &record : records)
        results.append(record);
    return FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"results"_s, results}});
}

FakeResponse contactSuccess()
{
    return FakeResponse::envelope(200, u"success"_s);
}

FakeResponse badContactParameters()
{
    return FakeResponse::envelope(400, u"参数错误"_s);
}

// Deletion is only a status: the record stays in m_contacts, and contactPage() goes on listing it
// so that a client can learn of the deletion. contactDetail(), blockList() and liveContact() skip
// it.
bool isDeleted(const QJsonObject &contact)
{
    return contact.value("status"_L1) == "delete"_L1;
}

QString contactUserId(const QJsonObject &contact)
{
    return contact.value("user"_L1).toObject().value("objectId"_L1).toString();
}

bool isTextList(const QJsonValue &value)
{
    if (!value.isArray()) return false;
    const QJsonArray list = value.toArray();
    // True for an empty list, so contactUpdate() can clear tags or phones with [].
    return std::all_of(list.begin(), list.end(), [](const QJsonValue &entry) { return entry.isString(); });
}

// Whether `value` of a "contact/update" body may go into the field `key`.
bool fitsContactField(QLatin1StringView key, const QJsonValue &value)
{
    if (key == "tags"_L1 || key == "phones"_L1) return isTextList(value);
    if (key == "isBlocked"_L1) return value.isBool();
    // Covers remarkName, memo and status. Any text passes, and a status of "delete" is what
    // deletes a contact.
    return value.isString();
}
} // namespace

FakeContactRoutes::FakeContactRoutes(FakeBrevantServer &server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    using Answer = FakeResponse (FakeContactRoutes::*)(const FakeRequest &request);
    const struct
    {
        const char *method;
        const char *path;
        Answer answer;
    } routes[] = {
        {"POST", kContactListPath, &FakeContactRoutes::contactPage},
        {"POST", kFriendRequestListPath, &FakeContactRoutes::friendRequestPage},
        {"POST", kUserSearchPath, &FakeContactRoutes::userSearch},
        {"POST", kBlockStatusPath, &FakeContactRoutes::blockStatus},
        {"POST", kFriendApplyPath, &FakeContactRoutes::friendApply},
        {"POST", kContactDetailPath, &FakeContactRoutes::contactDetail},
        {"POST", kContactUpdatePath, &FakeContactRoutes::contactUpdate},
        {"POST", kFriendApplyAnswerPath, &FakeContactRoutes::friendApplyAnswer},
        {"GET", kBlockListPath, &FakeContactRoutes::blockList},
    };
    for (const auto &route : routes) {
        const QString path = QString::fromLatin1(route.path);
        m_server.on(QString::fromLatin1(route.method), path,
                    [self = QPointer(this), path, answer = route.answer](const FakeRequest &request) {
                        // The handler belongs to the server and can outlive this object, whose
                        // destructor does not unregister it; the QPointer turns such a late
                        // request into a 404.
                        if (!self) return FakeResponse::json(QJsonObject(), 404);
                        // Looked up on each request, so setReply() and clearReply() work at any
                        // time after construction. A scripted reply skips the method entirely:
                        // nothing is stored and nothing pushed.
                        if (const auto scripted = self->m_replies.constFind(path); scripted != self->m_replies.cend())
                            return *scripted;
                        return (self.data()->*answer)(request);
                    });
    }
}

FakeContactRoutes::~FakeContactRoutes() = default;

QJsonObject FakeContactRoutes::contactRecord(const QString &objectId, const QString &userId, const QString &nickname,
                                             const QString &updatedAt, const QString &status)
{
    QJsonObject contact{
        {u"objectId"_s, objectId},
        {u"createdAt"_s, updatedAt},
        {u"updatedAt"_s, updatedAt},
        {u"user"_s, QJsonObject{{u"objectId"_s, userId}, {u"nickname"_s, nickname}, {u"avatar"_s, QString()}}},
    };
    if (!status.isEmpty()) contact.insert(u"status"_s, status);
    return contact;
}

QJsonObject FakeContactRoutes::withNotes(QJsonObject contact, const ContactNotes &notes)
{
    // An unset note leaves the contact's field as it was, while one set to an empty value is
    // written: a remarkName of "" ends up as an empty string in the record.
    if (notes.remarkName) contact.insert(u"remarkName"_s, *notes.remarkName);
    if (notes.phones) contact.insert(u"phones"_s, QJsonArray::fromStringList(*notes.phones));
    if (notes.tags) contact.insert(u"tags"_s, QJsonArray::fromStringList(*notes.tags));
    if (notes.memo) contact.insert(u"memo"_s, *notes.memo);
    if (notes.isBlocked) contact.insert(u"isBlocked"_s, *notes.isBlocked);
    return contact;
}

QJsonObject FakeContactRoutes::friendRequestRecord(const QString &objectId, const QString &userId,
                                                   const QString &toUserId, const QString &status,
                                                   const QString &updatedAt)
{
    return QJsonObject{
        {u"objectId"_s, objectId},
        {u"userId"_s, userId},
        {u"toUserId"_s, toUserId},
        {u"messages"_s, QJsonArray{QJsonObject{{u"userId"_s, userId}, {u"message"_s, u"你好"_s}}}},
        {u"status"_s, status},
        {u"createdAt"_s, updatedAt},
        {u"updatedAt"_s, updatedAt},
    };
}

void FakeContactRoutes::addContact(const QJsonObject &contact)
{
    const QJsonValue id = contact.value("objectId"_L1);
    const auto held = std::find_if(m_contacts.begin(), m_contacts.end(), [&](const StoredContact &stored) {
        return stored.record.value("objectId"_L1) == id;
    });
    // A replacement keeps the entry's owner and its place in the list. A new entry has no owner,
    // so contactsOf() hands it to every requester.
    if (held != m_contacts.end())
        held->record = contact;
    else
        m_contacts.append({QString(), contact});
}

void FakeContactRoutes::addFriendRequest(const QJsonObject &request)
{
    upsert(m_requests, request);
}

void FakeContactRoutes::addUser(const QJsonObject &user)
{
    m_users.append(user);
}

std::optional<QJsonObject> FakeContactRoutes::contact(const QString &contactId) const
{
    for (const StoredContact &stored : m_contacts)
        if (stored.record.value("objectId"_L1) == contactId) return stored.record;
    return std::nullopt;
}

QList<QJsonObject> FakeContactRoutes::contactsMadeFor(const QString &userId) const
{
    QList<QJsonObject> made;
    for (const StoredContact &stored : m_contacts)
        if (stored.ownerId == userId) made.append(stored.record);
    return made;
}

std::optional<QJsonObject> FakeContactRoutes::friendRequest(const QString &requestId) const
{
    for (const QJsonObject &request : m_requests)
        if (request.value("objectId"_L1) == requestId) return request;
    return std::nullopt;
}

void FakeContactRoutes::setBlockStatus(const QString &toUserId, const BlockStatus &status)
{
    m_blockStatus.insert(toUserId, status);
}

void FakeContactRoutes::setReply(const QString &path, const FakeResponse &reply)
{
    m_replies.insert(path, reply);
}

void FakeContactRoutes::clearReply(const QString &path)
{
    m_replies.remove(path);
}

int FakeContactRoutes::requestCount(const QString &path) const
{
    return int(m_server.requestsTo(path).size());
}

QString FakeContactRoutes::requester(const FakeRequest &request) const
{
    // A known session decides who is asking. Only without one does the userId header count, so a
    // request with no valid token is still served under the id it names.
    if (const auto session = m_server.session(request.header("token"))) return session->userId;
    return request.header("userId");
}

QList<const FakeContactRoutes::StoredContact *> FakeContactRoutes::contactsOf(const QString &userId) const
{
    // The pointers lead into m_contacts and hold only until a contact is added. Deleted contacts
    // are included; callers that do not want them test isDeleted().
    QList<const StoredContact *> contacts;
    for (const StoredContact &stored : m_contacts)
        if (stored.ownerId.isEmpty() || stored.ownerId == userId) contacts.append(&stored);
    return contacts;
}

// Skips deleted contacts, so contactUpdate() answers 404 for one and cannot undelete it; that is
// left to makeContact().
FakeContactRoutes::StoredContact *FakeContactRoutes::liveContact(const QString &userId, const QString &contactId)
{
    for (StoredContact &stored : m_contacts) {
        if (!stored.ownerId.isEmpty() && stored.ownerId != userId) continue;
        if (stored.record.value("objectId"_L1) == contactId && !isDeleted(stored.record)) return &stored;
    }
    return nullptr;
}

// Prefers the user given to addUser(), then the copy the request carries, then a minimal record
// with the id as nickname, so a contact can be made even for a user nobody added.
QJsonObject FakeContactRoutes::userRecord(const QString &userId, const QJsonValue &carried) const
{
    for (const QJsonObject &user : m_users)
        if (user.value("objectId"_L1) == userId) return user;
    if (carried.isObject()) return carried.toObject();
    return QJsonObject{{u"objectId"_s, userId}, {u"nickname"_s, userId}, {u"avatar"_s, QString()}};
}

void FakeContactRoutes::makeContact(const QString &ownerId, const QJsonObject &user, const QJsonObject &notes)
{
    const QString time = nowText();
    const QString userId = user.value("objectId"_L1).toString();
    // Friends again: the contact they had comes back to life.
    for (StoredContact &stored : m_contacts) {
        if (stored.ownerId != ownerId || contactUserId(stored.record) != userId) continue;
        // Removing the status undoes a "delete". objectId, createdAt and old notes remain, except
        // where the new notes bring a value; the fresh updatedAt brings the contact back into
        // contactPage() for clients with an older bound.
        stored.record.remove(u"status"_s);
        stored.record.insert(u"updatedAt"_s, time);
        for (auto note = notes.begin(); note != notes.end(); ++note)
            stored.record.insert(note.key(), note.value());
        return;
    }
    // The counter is shared with friendApply(): a first application is fr-made-1, and accepting it
    // between strangers makes c-made-2 for the recipient and c-made-3 for the applicant.
    QJsonObject record{{u"objectId"_s, u"c-made-%1"_s.arg(++m_madeRecords)},
                       {u"createdAt"_s, time},
                       {u"updatedAt"_s, time},
                       {u"user"_s, user}};
    for (auto note = notes.begin(); note != notes.end(); ++note)
        record.insert(note.key(), note.value());
    m_contacts.append({ownerId, record});
}

void FakeContactRoutes::push(const QString &userId, const QString &type, const QJsonObject &data)
{
    if (m_webSocket) m_webSocket->sendFrameToUser(userId, FakeServerFrames::frameWithData(type, data));
}

FakeResponse FakeContactRoutes::contactPage(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const int pageSize = body.value("pageSize"_L1).toInt(kDefaultContactPageSize);
    const QJsonValue endTime = body.value("endTime"_L1);
    const IsoDateTime bound = recordTime(endTime);
    // Each record's time read once: a long list is sorted for every page.
    QList<std::pair<IsoDateTime, const QJsonObject *>> newer;
    for (const StoredContact *stored : contactsOf(requester(request))) {
        const IsoDateTime time = recordTime(stored->record.value("updatedAt"_L1));
        // Despite its name, endTime is a lower bound. With records at 10:00, 10:05 and 10:10, an
        // endTime of 10:05 gives only 10:10, or 10:05 as well with m_inclusiveTimeBounds. Only a
        // missing endTime skips the test: a null or unreadable one counts as the epoch, and a
        // record with no readable time then fails the strict comparison.
        if (endTime.isUndefined() || time > bound || (m_inclusiveTimeBounds && time == bound))
            newer.append({time, &stored->record});
    }
    // Oldest first, so a cut by pageSize keeps the records nearest the bound and the last one's
    // time can serve as the next endTime. Equal times keep their stored order.
    std::stable_sort(newer.begin(), newer.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QJsonObject> page;
    for (qsizetype i = 0; i < std::min<qsizetype>(pageSize, newer.size()); ++i)
        page.append(*newer.at(i).second);
    return resultsReply(page);
}

FakeResponse FakeContactRoutes::friendRequestPage(const FakeRequest &request)
{
    const QString userId = requester(request);
    QList<QJsonObject> own;
    // Covers both directions, sent and received, in stored order. There is no time bound, so
    // requests beyond pageSize are simply cut off.
    for (const QJsonObject &record : std::as_const(m_requests))
        if (record.value("userId"_L1) == userId || record.value("toUserId"_L1) == userId) own.append(record);
    return resultsReply(
        own.mid(0, request.json().toObject().value("pageSize"_L1).toInt(kDefaultFriendRequestPageSize)));
}

FakeResponse FakeContactRoutes::userSearch(const FakeRequest &request)
{
    const QJsonValue query = request.json().toObject().value("query"_L1);
    for (const QJsonObject &user : std::as_const(m_users)) {
        for (const auto key : {"objectId"_L1, "phone"_L1, "email"_L1}) {
            // Without isString() a missing query would be undefined, and so would the phone of a
            // user who has none; the two compare equal and that user would be found.
            if (query.isString() && user.value(key) == query) return FakeResponse::envelope(200, u"success"_s, user);
        }
    }
    return FakeResponse::envelope(404, u"用户不存在"_s);
}

FakeResponse FakeContactRoutes::contactDetail(const FakeRequest &request)
{
    const QJsonValue userId = request.json().toObject().value("toUserId"_L1);
    // A live contact takes precedence and goes under "contact"; a stranger, or someone whose
    // contact was deleted, falls through to "user" below. isString() keeps a missing toUserId,
    // which toString() makes empty, from matching a contact without a user id.
    for (const StoredContact *stored : contactsOf(requester(request)))
        if (contactUserId(stored->record) == userId.toString() && userId.isString() && !isDeleted(stored->record))
            return FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"contact"_s, stored->record}});
    for (const QJsonObject &user : std::as_const(m_users))
        if (user.value("objectId"_L1) == userId)
            return FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"user"_s, user}});
    return FakeResponse::envelope(404, u"用户不存在"_s);
}

FakeResponse FakeContactRoutes::blockStatus(const FakeRequest &request)
{
    const BlockStatus status = m_blockStatus.value(request.json().toObject().value("toUserId"_L1).toString());
    QJsonObject data{{u"blocked"_s, status.blocked}};
    if (!status.reason.isEmpty()) data.insert(u"reason"_s, status.reason);
    if (!status.message.isEmpty()) data.insert(u"message"_s, status.message);
    return FakeResponse::envelope(200, u"success"_s, data);
}

FakeResponse FakeContactRoutes::friendApply(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString toUserId = body.value("toUserId"_L1).toString();
    if (toUserId.isEmpty()) return badContactParameters();
    const QString userId = requester(request);
    const QString time = nowText();
    const QJsonValue greeting = body.value("message"_L1);

    // A second application to the same user while one is pending adds its greeting to that request
    // instead of making another. After an answer the status no longer matches, so a new request
    // starts.
    auto pending = std::find_if(m_requests.begin(), m_requests.end(), [&](const QJsonObject &record) {
        return record.value("userId"_L1) == userId && record.value("toUserId"_L1) == toUserId &&
               record.value("status"_L1) == "pending"_L1;
    });
    if (pending == m_requests.end()) {
        m_requests.append(QJsonObject{
            {u"objectId"_s, u"fr-made-%1"_s.arg(++m_madeRecords)},
            {u"userId"_s, userId},
            {u"toUserId"_s, toUserId},
            {u"messages"_s, QJsonArray()},
            {u"user"_s, userRecord(userId, QJsonValue())},
            {u"toUser"_s, userRecord(toUserId, QJsonValue())},
            {u"status"_s, u"pending"_s},
            {u"createdAt"_s, time},
        });
        // The append may have moved the elements, so the iterator is taken anew.
        pending = std::prev(m_requests.end());
    }
    QJsonArray messages = pending->value("messages"_L1).toArray();
    if (greeting.isString()) messages.append(QJsonObject{{u"userId"_s, userId}, {u"message"_s, greeting}});
    pending->insert(u"messages"_s, messages);
    pending->insert(u"updatedAt"_s, time);

    // Kept apart from the request, which goes to the recipient, so the applicant's notes show up
    // in neither the push nor friendRequestPage(). Each application replaces the whole set: a
    // repeat without a memo drops the earlier memo.
    QJsonObject notes;
    for (const auto key : {"remarkName"_L1, "memo"_L1, "tags"_L1}) {
        const QJsonValue value = body.value(key);
        if (!value.isNull() && !value.isUndefined()) notes.insert(key, value);
    }
    m_requestNotes.insert(pending->value("objectId"_L1).toString(), notes);

    push(toUserId, u"friendApply"_s, *pending);
    return contactSuccess();
}

FakeResponse FakeContactRoutes::friendApplyAnswer(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QJsonValue accept = body.value("accept"_L1);
    // accept has to be a real boolean; otherwise toBool() would read a missing value or the text
    // "true" as a rejection.
    if (!accept.isBool()) return badContactParameters();
    const QString requestId = body.value("objectId"_L1).toString();
    const auto held = std::find_if(m_requests.begin(), m_requests.end(),
                                   [&](const QJsonObject &record) { return record.value("objectId"_L1) == requestId; });
    if (requestId.isEmpty() || held == m_requests.end()) return FakeResponse::envelope(404, u"申请不存在"_s);
    const QString userId = requester(request);
    if (held->value("toUserId"_L1) != userId) return FakeResponse::envelope(403, u"无权处理"_s);
    // A request is answered once, so a repeat neither makes contacts nor pushes again.
    if (held->value("status"_L1) != "pending"_L1) return FakeResponse::envelope(400, u"申请已处理"_s);

    const QString status = accept.toBool() ? u"accepted"_s : u"rejected"_s;
    held->insert(u"status"_s, status);
    held->insert(u"updatedAt"_s, nowText());
    if (const QJsonValue reason = body.value("message"_L1); reason.isString() && !reason.toString().isEmpty()) {
        QJsonArray messages = held->value("messages"_L1).toArray();
        messages.append(QJsonObject{{u"userId"_s, userId}, {u"message"_s, reason}});
        held->insert(u"messages"_s, messages);
    }
    if (accept.toBool()) {
        const QString senderId = held->value("userId"_L1).toString();
        // One contact for each side. The notes written with the application go to the applicant's
        // one; a request from addFriendRequest() has none, so value() gives an empty object. held
        // stays valid because makeContact() changes m_contacts and not m_requests.
        makeContact(userId, userRecord(senderId, held->value("user"_L1)), QJsonObject());
        makeContact(senderId, userRecord(userId, held->value("toUser"_L1)), m_requestNotes.value(requestId));
    }
    // Sent for a rejection too, and after makeContact(), so an applicant that reloads its contacts
    // on this push finds the new one.
    push(held->value("userId"_L1).toString(), u"contactRequestHandled"_s,
         QJsonObject{{u"apply_id"_s, requestId}, {u"status"_s, status}});
    return contactSuccess();
}

FakeResponse FakeContactRoutes::contactUpdate(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    StoredContact *stored = liveContact(requester(request), body.value("objectId"_L1).toString());
    if (!stored) return FakeResponse::envelope(404, u"联系人不存在"_s);
    const QLatin1StringView fields[] = {"remarkName"_L1, "tags"_L1,      "phones"_L1,
                                        "memo"_L1,       "isBlocked"_L1, "status"_L1};
    // All or nothing: a body with one value of the wrong type changes no field.
    for (const QLatin1StringView key : fields) {
        const QJsonValue value = body.value(key);
        if (!value.isNull() && !value.isUndefined() && !fitsContactField(key, value)) return badContactParameters();
    }
    // Missing and null values leave their field alone, so a text field is cleared with an empty
    // string and not with null.
    for (const QLatin1StringView key : fields) {
        const QJsonValue value = body.value(key);
        if (!value.isNull() && !value.isUndefined()) stored->record.insert(key, value);
    }
    // Moves the contact past bounds taken from its earlier time, so contactPage() reports the
    // change, a deletion included.
    stored->record.insert(u"updatedAt"_s, nowText());
    return contactSuccess();
}

FakeResponse FakeContactRoutes::blockList(const FakeRequest &request)
{
    QJsonArray blocked;
    // The data is the bare array, without the "results" wrapper of the paged lists. A contact with
    // no isBlocked counts as not blocked.
    for (const StoredContact *stored : contactsOf(requester(request)))
        if (!isDeleted(stored->record) && stored->record.value("isBlocked"_L1).toBool()) blocked.append(stored->record);
    return FakeResponse::envelope(200, u"success"_s, blocked);
}

void FakeContactRoutes::upsert(QList<QJsonObject> &records, const QJsonObject &record)
{
    // A record with a known objectId is replaced whole, not merged, and keeps its place in the
    // list.
    const QJsonValue id = record.value("objectId"_L1);
    const auto held = std::find_if(records.begin(), records.end(),
                                   [&](const QJsonObject &existing) { return existing.value("objectId"_L1) == id; });
    if (held != records.end())
        *held = record;
    else
        records.append(record);
}
