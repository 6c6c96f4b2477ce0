#pragma once

#include "fake_brevant_server.h"
#include "fake_contact_routes.h"
#include "fake_session.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// Contact lists of the size the benchmarks measure: the full size by hand
// (BREVANT_BENCH_FULL=1), 5 000 contacts; under ctest 500, which walks the
// same road in a moment.
inline int generatedContactCount()
{
    return qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") != 0 ? 5'000 : 500;
}

// The nickname of generated contact `i`, as an organisation's contact list
// has them: six in ten Chinese (a hundred family names), three Latin, one
// beginning with a digit.
inline QString generatedContactName(int i)
{
    using namespace Qt::StringLiterals;
    static const QString family =
        u"张王李赵刘陈杨黄周吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董萧程曹袁邓许傅沈曾彭吕苏卢蒋蔡贾丁魏薛叶阎余潘杜戴"
        u"夏钟汪田任姜范方石姚谭廖邹熊金陆郝孔白崔康毛邱秦江史顾侯邵孟龙万段雷钱汤尹黎易常武乔贺赖龚文"_s;
    static const QStringList latin{u"alice"_s, u"Bob"_s,   u"carol"_s, u"David"_s, u"erin"_s,
                                   u"Frank"_s, u"grace"_s, u"Heidi"_s, u"ivan"_s,  u"Judy"_s};
    const int kind = i % 10;
    if (kind < 6) return family.at(i % family.size()) + u"小"_s + QString::number(i);
    if (kind < 9) return latin.at(i % latin.size()) + QString::number(i);
    return QString::number(i % 10) + u"号"_s + QString::number(i);
}

// What a ServerThread sets up for a benchmark of a large contact list: the
// contact records `recordOf(0)` to `recordOf(count - 1)` of whoever asks, and
// `session`; the contact routes written to `routes`.
inline std::function<void(FakeBrevantServer &)> serveGeneratedContacts(const FakeSession &session, int count,
                                                                       std::function<QJsonObject(int)> recordOf,
                                                                       FakeContactRoutes *&routes)
{
    return [session, count, recordOf = std::move(recordOf), &routes](FakeBrevantServer &fake) {
        routes = new FakeContactRoutes(fake, &fake);
        for (int i = 0; i < count; ++i)
            routes->addContact(recordOf(i));
        fake.addSession(session);
    };
}
