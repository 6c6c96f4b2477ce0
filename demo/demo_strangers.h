#pragma once

class FakeContactRoutes;

// People in the demo who are nobody's contact yet, for the add-friend page:
// one found by the phone number "13712345678", one by the address
// "gu.zhou@brevant.test". Searching the demo account's own phone or address
// is refused by the client; its id "u-demo" is answered with the demo user
// by the server, and refused once the answer comes.
void addDemoStrangers(FakeContactRoutes &contacts);
