/*
 * Puts tag lists on contacts that already exist, then adds two accounts whose settings differ in
 * the `tags` key. The contacts and the "u-demo" account must be in the two route objects before
 * this runs, because both are looked up here and neither is created.
 */
#include "demo_tags.h"

#include "fake_contact_routes.h"
#include "fake_user_routes.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
struct DemoTagAccount
{
    QString id;
    QString account;
    QString nickname;
    QJsonObject settings;
};
} // namespace

void addDemoTags(FakeUserRoutes &users, FakeContactRoutes &contacts)
{
    // An empty list is still written to its contact, whereas a contact not named here keeps its
    // record untouched.
    const QList<std::pair<QString, QStringList>> lists{
        {u"u-anqi"_s, {u"朋友"_s, u"同学"_s}},
        {u"u-baixue"_s, {u"同事"_s}},
        {u"u-caiming"_s, {u"客户"_s, u"合作伙伴"_s}},
        {u"u-sunyue"_s, {u"同事"_s, u"家人"_s}},
        {u"u-alice"_s, {u"合作伙伴"_s}},
        {u"u-dengchao"_s, {}},
        {u"u-fangyuan"_s, {}},
    };
    for (const auto &[userId, tags] : lists) {
        // Contact ids are "c-" plus the user id: "u-anqi" is looked up as "c-u-anqi". An id that
        // is not found is skipped.
        const std::optional<QJsonObject> held = contacts.contact(u"c-"_s + userId);
        if (!held) continue;
        // The same contact id: the record is replaced in place.
        contacts.addContact(FakeContactRoutes::withNotes(*held, {.tags = tags}));
    }

    const QList<DemoTagAccount> accounts{
        {u"u-demo-tagless"_s, QString::fromLatin1(kDemoTaglessAccount), u"设置无标签"_s, {{u"theme_color_index"_s, 0}}},
        {u"u-demo-untagged"_s,
         QString::fromLatin1(kDemoUntaggedAccount),
         u"标签已清空"_s,
         {{u"theme_color_index"_s, 0}, {u"tags"_s, QJsonArray()}}},
    };
    // Read from the demo account so the passwords cannot drift apart; without that account they
    // are empty.
    const std::optional<FakeUserRoutes::Account> demo = users.account(u"u-demo"_s);
    for (const DemoTagAccount &account : accounts)
        users.addAccount({.objectId = account.id,
                          .account = account.account,
                          .password = demo ? demo->password : QString(),
                          .nickname = account.nickname,
                          .email = account.account,
                          .settings = account.settings});
}
