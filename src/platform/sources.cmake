target_sources(brevant_client PRIVATE
    platform/secure_store.cpp platform/secure_store.h
    platform/keychain_secure_store.cpp platform/keychain_secure_store.h
)
