/*
 * Wires fileApi to the session at construction, but signs in only in start().
 */
#include "upload_fixture.h"

UploadFixture::UploadFixture(FileApiTimings timings)
    : fileApi(session.api, timings)
{
}

UploadFixture::~UploadFixture() = default;

bool UploadFixture::start()
{
    // A failed start returns before sign-in, leaving issued untouched.
    if (!session.start()) return false;
    issued = session.signInDirectly();
    return session.encryption.keysReady();
}
