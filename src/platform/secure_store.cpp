/*
 * Gives the abstract store's virtual destructor its one out-of-line definition.
 */
#include "platform/secure_store.h"

SecureStore::~SecureStore() = default;
