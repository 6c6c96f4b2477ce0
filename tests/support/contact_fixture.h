#pragma once

#include "fake_contact_routes.h"
#include "session_fixture.h"

// A session signed in directly on the fake server, with the contact routes
// installed: where the contact API and contact store tests start.
struct ContactFixture
{
    // Starts the server and signs in; false when the server does not start.
    bool start()
    {
        if (!session.start()) return false;
        issued = session.signInDirectly();
        return true;
    }

    SessionFixture session;
    FakeContactRoutes routes{session.server};
    FakeUserRoutes::IssuedSession issued;
};
