#pragma once

class FakeContactRoutes;
class FakeUserRoutes;

// Tags in the demo: tag lists on some of the demo account's contacts (several
// tags, a tag the catalogue lacks, an empty list; the rest carry none), and
// two more accounts to sign in with that see the same contacts, one whose
// settings have no tag list (the default catalogue) and one whose catalogue
// was saved empty. The demo account itself has no settings record.
// The two accounts' sign-in names; their password is the demo account's.
constexpr auto kDemoTaglessAccount = "tagless@brevant.test";
constexpr auto kDemoUntaggedAccount = "untagged@brevant.test";

void addDemoTags(FakeUserRoutes &users, FakeContactRoutes &contacts);
