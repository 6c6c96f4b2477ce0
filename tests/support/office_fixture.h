#pragma once

#include "fake_office_routes.h"
#include "session_fixture.h"

// A session signed in directly on the fake server, with the office routes
// installed: where the office API and provider tests start.
struct OfficeFixture
{
    // Starts the server and signs in; false when the server does not start.
    bool start()
    {
        if (!session.start()) return false;
        issued = session.signInDirectly();
        return true;
    }

    SessionFixture session;
    FakeOfficeRoutes routes{session.server};
    FakeUserRoutes::IssuedSession issued;
};
