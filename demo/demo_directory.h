#pragma once

#include <QDateTime>

class FakeChatRoutes;
class FakeContactRoutes;
class FakeUserRoutes;

// The demo account's wider circle: some three dozen more contacts across the
// letters of the contacts tab (Chinese and Latin names, one beginning with a
// digit, one without a nickname, a few with remark names or signatures), and
// a second group, "午餐小分队", with a short talk; notes, phones, tags and
// profiles on a few of them; friend requests of every status both ways (one
// with three greetings, one without its sender's record, one from a stranger
// who has renamed himself since). Times are minutes before `start`.
void addDemoDirectory(FakeUserRoutes &users, FakeContactRoutes &contacts, FakeChatRoutes &chat, const QDateTime &start);
