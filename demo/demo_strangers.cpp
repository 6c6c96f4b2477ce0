/*
 * Registers two users with the fake server's contact routes through addUser() alone, making no
 * contact record for either; the first carries only a phone number and the second only an email
 * address, so each can be matched one way.
 */
#include "demo_strangers.h"

#include "fake_contact_routes.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

void addDemoStrangers(FakeContactRoutes &contacts)
{
    contacts.addUser(QJsonObject{{u"objectId"_s, u"u-linxia"_s},
                                 {u"nickname"_s, u"林夏"_s},
                                 {u"avatar"_s, QString()},
                                 {u"phone"_s, u"13712345678"_s},
                                 {u"region"_s, u"成都"_s},
                                 {u"signature"_s, u"做产品，也做咖啡"_s}});
    // `phone` and `signature` are left out here, while `avatar` is present but empty.
    contacts.addUser(QJsonObject{{u"objectId"_s, u"u-guzhou"_s},
                                 {u"nickname"_s, u"顾舟"_s},
                                 {u"avatar"_s, QString()},
                                 {u"email"_s, u"gu.zhou@brevant.test"_s},
                                 {u"region"_s, u"南京"_s}});
}
