/*
 * Drives UserApi against the fake server in a signed-in session and checks the requests it sends,
 * the models it reads back and the errors it raises. init() signs in anew for each row, so changes
 * made to the server's data by one test do not reach the next. Canned replies registered with
 * server.on() replace the fake's own routes where a failure is wanted; otherwise those routes
 * answer. callOperation() turns an operation name from a data row into the matching call, so one
 * test body serves the whole table.
 */
#include "api_error_text.h"
#include "core/api/api_error.h"
#include "core/api/api_reply.h"
#include "core/api/user_api.h"
#include "core/models/user_settings.h"
#include "core/services/auth_manager.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Serves three uses that must agree: the argument of the call, the expected request body through
// toMap(), and the settings expected back in the returned user.
UserSettings customSettings()
{
    UserSettings settings;
    settings.cacheThreshold = 500;
    settings.isDarkMode = true;
    settings.tags = {u"同事"_s};
    return settings;
}
} // namespace

// The signed-in user's own calls against the fake server, over a sealed
// session: what each sends, what it reads back, and how it fails.
class TestUserApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestsAndFailureTexts_data();
    void requestsAndFailureTexts();
    void readsWhatTheServerAnswers();
    void deviceListMustBeAList_data();
    void deviceListMustBeAList();
    void unauthorizedClearsCredentialsAndFails_data();
    void unauthorizedClearsCredentialsAndFails();

private:
    // A coroutine, so apiErrorText() can run it and report the text of the failure the call ends
    // with. The results of the calls are discarded; only the request and the error matter to its
    // caller.
    QCoro::Task<> callOperation(const QString &operation);

    std::unique_ptr<SessionFixture> m_fixture;
    std::unique_ptr<UserApi> m_users;
    // What the sign-in in init() issued. Tests compare its token, device id and device key with
    // what the server saw or lists.
    FakeUserRoutes::IssuedSession m_session;
};

void TestUserApi::init()
{
    // The order is fixed: the fixture must be started before signing in, and the session's
    // encryption keys must be in place before a test sends anything, because the bodies are
    // expected to arrive sealed.
    m_fixture = std::make_unique<SessionFixture>();
    QVERIFY(m_fixture->start());
    m_session = m_fixture->signInDirectly();
    QVERIFY(m_fixture->encryption.keysReady());
    m_users = std::make_unique<UserApi>(m_fixture->api);
}

void TestUserApi::cleanup()
{
    // The handler is set on ApiReply itself, not on an object owned by this test, so it would
    // outlive the AuthManager that installed it. It is cleared after each row, including rows that
    // never set it.
    ApiReply::setUnauthorizedHandler({});
    m_users.reset();
    m_fixture.reset();
}

QCoro::Task<> TestUserApi::callOperation(const QString &operation)
{
    if (operation == u"profile") {
        co_await m_users->getUserProfile(u"u-lilei"_s);
    } else if (operation == u"nickname only") {
        // Only the named field is set; the others stay without a value, and the data table expects
        // those as explicit nulls in the body.
        ProfileUpdate update{.nickname = u"小李"_s};
        co_await m_users->updateUserProfile(std::move(update));
    } else if (operation == u"gender and region") {
        ProfileUpdate update{.gender = 2, .region = u"上海"_s};
        co_await m_users->updateUserProfile(std::move(update));
    } else if (operation == u"settings") {
        co_await m_users->updateUserSettings(customSettings());
    } else if (operation == u"password") {
        // The new password comes first and the old one second. The two are both strings, so
        // swapping them compiles; the expected body in the table is what catches it.
        co_await m_users->updatePassword(u"new-pw"_s, u"old-pw"_s);
    } else if (operation == u"devices") {
        co_await m_users->getDeviceList();
    } else if (operation == u"kick") {
        co_await m_users->logoutDevice(u"device-9"_s);
    } else if (operation == u"feedback without contact") {
        // The contact is the first argument, and an empty one is expected to go out as null, not
        // as an empty string.
        co_await m_users->submitFeedback(QString(), u"闪退了"_s, u"bug"_s);
    } else if (operation == u"feedback with contact") {
        co_await m_users->submitFeedback(u"qq 10001"_s, u"建议"_s, u"suggestion"_s);
    } else {
        // A name that matches no branch is a typo in the table. Aborting keeps such a row from
        // being taken for a call that simply raised no error.
        qFatal("unknown operation");
    }
}

void TestUserApi::requestsAndFailureTexts_data()
{
    // A row names an operation for callOperation(), the path it must post to, the body it must
    // send, and the text shown when the server gives none. A null body stands for a request
    // without one.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("body");
    QTest::addColumn<QString>("defaultText");

    const QJsonValue null(QJsonValue::Null);
    QTest::newRow("profile") << u"profile"_s << u"user/profile"_s
                             << QJsonValue(QJsonObject{{u"objectId"_s, u"u-lilei"_s}}) << u"获取失败"_s;
    QTest::newRow("profile with only a nickname: the rest as null")
        << u"nickname only"_s << u"user/updateProfile"_s
        << QJsonValue(QJsonObject{{u"nickname"_s, u"小李"_s},
                                  {u"avatar"_s, null},
                                  {u"gender"_s, null},
                                  {u"signature"_s, null},
                                  {u"region"_s, null}})
        << u"更新失败"_s;
    // The counterpart of the previous row: two other fields are set, and gender must stay the
    // number 2 and not become text.
    QTest::newRow("profile with gender as a number") << u"gender and region"_s << u"user/updateProfile"_s
                                                     << QJsonValue(QJsonObject{{u"nickname"_s, null},
                                                                               {u"avatar"_s, null},
                                                                               {u"gender"_s, 2},
                                                                               {u"signature"_s, null},
                                                                               {u"region"_s, u"上海"_s}})
                                                     << u"更新失败"_s;
    // The expected map comes from the same toMap() the model offers, so this row pins the wrapping
    // under "settings", not the names inside the map.
    QTest::newRow("settings: the whole snake-case map")
        << u"settings"_s << u"user/updateProfile"_s
        << QJsonValue(QJsonObject{{u"settings"_s, customSettings().toMap()}}) << u"更新失败"_s;
    QTest::newRow("password: old one as \"password\"")
        << u"password"_s << u"user/updatePassword"_s
        << QJsonValue(QJsonObject{{u"password"_s, u"old-pw"_s}, {u"newPassword"_s, u"new-pw"_s}}) << u"更新失败"_s;
    // A default QJsonValue is null, which the test body reads as: expect an empty request.
    QTest::newRow("device list: no body")
        << u"devices"_s << u"user/deviceList"_s << QJsonValue() << u"获取设备列表失败"_s;
    QTest::newRow("kick device") << u"kick"_s << u"user/kickDevice"_s
                                 << QJsonValue(QJsonObject{{u"deviceId"_s, u"device-9"_s}}) << u"下线设备失败"_s;
    QTest::newRow("feedback: empty contact as null")
        << u"feedback without contact"_s << u"user/feedback"_s
        << QJsonValue(QJsonObject{{u"type"_s, u"bug"_s}, {u"content"_s, u"闪退了"_s}, {u"contact"_s, null}})
        << u"提交反馈失败"_s;
    QTest::newRow("feedback with contact")
        << u"feedback with contact"_s << u"user/feedback"_s
        << QJsonValue(
               QJsonObject{{u"type"_s, u"suggestion"_s}, {u"content"_s, u"建议"_s}, {u"contact"_s, u"qq 10001"_s}})
        << u"提交反馈失败"_s;
}

void TestUserApi::requestsAndFailureTexts()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QJsonValue, body);
    QFETCH(QString, defaultText);
    auto &f = *m_fixture;

    // A reply with only a code has no message, so the error must fall back to the default text of
    // that call.
    f.server.on(u"POST"_s, path, codeOnlyReply(500));
    QCOMPARE(apiErrorText(callOperation(operation)), defaultText);
    // Registering the same path again replaces the first reply. This one carries a message, which
    // must win over the default text.
    f.server.on(u"POST"_s, path, FakeResponse::envelope(400, u"服务器说不"_s));
    QCOMPARE(apiErrorText(callOperation(operation)), u"服务器说不"_s);

    // Both calls above sent the same request, so looking at the first of them is enough.
    const FakeRequest request = f.server.requestsTo(path).first();
    QCOMPARE(request.header("token"), m_session.session.token);
    if (body.isNull()) {
        QVERIFY(request.body.isEmpty());
    } else {
        // The body arrived sealed, so it must have been decrypted before json() can be compared;
        // if that failed, the server's decryption error becomes the failure message.
        QVERIFY2(request.decryptedBody, qPrintable(request.decryptError));
        QCOMPARE(request.json(), body);
    }
}

void TestUserApi::readsWhatTheServerAnswers()
{
    auto &f = *m_fixture;
    // Adds a second device, which is offline, beside the one the sign-in created. The list is
    // therefore expected to have two entries, and one after the logout below.
    f.routes.addDevice(u"u-lilei"_s,
                       {{u"objectId"_s, u"phone-1"_s}, {u"userId"_s, u"u-lilei"_s}, {u"online"_s, false}});

    const UserModel profile = runTask(m_users->getUserProfile(u"u-lilei"_s));
    QCOMPARE(profile.nickname, u"李雷"_s);

    // The steps build on each other: the nickname is changed on the server's stored user, while
    // the avatar read before the update is what the null must have left alone.
    ProfileUpdate update{.nickname = u"小李"_s};
    const UserModel updated = runTask(m_users->updateUserProfile(std::move(update)));
    QCOMPARE(updated.nickname, u"小李"_s);
    QCOMPARE(updated.avatar, profile.avatar); // null kept it

    const UserModel withSettings = runTask(m_users->updateUserSettings(customSettings()));
    QCOMPARE(withSettings.settings, std::optional(customSettings()));

    // The old password has to be the one the fake server knows for this user. After this call it
    // is no longer valid, so any later step that needs a password would have to use the new one.
    QVERIFY(runTask(m_users->updatePassword(u"New-2025"_s, SessionFixture::liLei().password)));

    const QList<DeviceModel> devices = runTask(m_users->getDeviceList());
    QCOMPARE(devices.size(), 2);
    // The order is part of the check: the signed-in device first, the added one second.
    QCOMPARE(devices.at(0).objectId, m_session.deviceId);
    QCOMPARE(devices.at(0).key, std::optional(m_session.session.deviceKey));
    QCOMPARE(devices.at(1).objectId, u"phone-1"_s);
    QCOMPARE(devices.at(1).online, std::optional(false));

    runTask(m_users->logoutDevice(u"phone-1"_s));
    // Fetches the list again, so the logout is confirmed by the server's state and not merely by a
    // call that did not fail.
    QCOMPARE(runTask(m_users->getDeviceList()).size(), 1);
}

void TestUserApi::deviceListMustBeAList_data()
{
    // Values for the data member of an otherwise successful reply. They cover a wrong type, a
    // missing value, and lists whose entries cannot be read as devices.
    QTest::addColumn<QJsonValue>("data");

    QTest::newRow("an object") << QJsonValue(QJsonObject{{u"list"_s, QJsonArray()}});
    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
    // Text that looks like an empty list is still text and must not be parsed as one.
    QTest::newRow("a text") << QJsonValue(u"[]"_s);
    // One bad entry fails the whole call; it is not dropped to return the rest of the list.
    QTest::newRow("a list with a device without userId")
        << QJsonValue(QJsonArray{QJsonObject{{u"objectId"_s, u"d-1"_s}}});
    QTest::newRow("a list with a number") << QJsonValue(QJsonArray{1});
}

void TestUserApi::deviceListMustBeAList()
{
    QFETCH(QJsonValue, data);
    // The code is 200, so the failure can only come from reading the data, and it must end in the
    // same default text as a refused call.
    m_fixture->server.on(u"POST"_s, u"user/deviceList"_s, FakeResponse::envelope(200, u"ok"_s, data));
    QCOMPARE(apiErrorText(m_users->getDeviceList()), u"获取设备列表失败"_s);
}

void TestUserApi::unauthorizedClearsCredentialsAndFails_data()
{
    QTest::addColumn<bool>("withMessage");
    QTest::addColumn<QString>("error");

    // The first row's text comes from the fake server's own answer to a revoked token; the second
    // replaces that answer with a bare code, leaving only the default text of getUserProfile().
    QTest::newRow("server's text") << true << u"登录已过期"_s;
    QTest::newRow("no text: the call's default") << false << u"获取失败"_s;
}

void TestUserApi::unauthorizedClearsCredentialsAndFails()
{
    QFETCH(bool, withMessage);
    QFETCH(QString, error);
    auto &f = *m_fixture;
    // The handler reacts to a 401 seen by any ApiReply, so the manager has to stay alive until its
    // work is done; the last wait in this test sees to that.
    AuthManager manager(f.api);
    manager.installUnauthorizedHandler();
    // The server has ended the session: its routes answer the envelope {code 401}.
    f.routes.setTokenState(m_session.session.token, FakeUserRoutes::TokenState::revoked);
    if (!withMessage) f.server.on(u"POST"_s, u"user/profile"_s, codeOnlyReply(401));

    // The caller still gets an error although the handler deals with the 401: handling it must not
    // swallow the failure.
    QCOMPARE(apiErrorText(m_users->getUserProfile(u"u-lilei"_s)), error);
    // Clearing is not bound to finish when the call fails, so the token, the stored user id and
    // the busy flag are each polled. The flag comes last, as it shows that the handling has ended.
    QTRY_VERIFY(f.api.token().isEmpty());
    QTRY_VERIFY(!f.storage.getString(u"user_id"_s));
    QTRY_VERIFY(!manager.isHandling());
}

BREVANT_TEST_GUILESS_MAIN(TestUserApi)
#include "tst_user_api.moc"
