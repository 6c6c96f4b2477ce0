target_sources(brevant_client PRIVATE
    platform/secure_store.cpp platform/secure_store.h
    platform/keychain_secure_store.cpp platform/keychain_secure_store.h
)
# The desktop's light or dark preference.
target_sources(brevant_client PRIVATE
    platform/platform_brightness.h
    platform/portal_platform_brightness.cpp platform/portal_platform_brightness.h
)
# Showing a file in the desktop's file manager.
target_sources(brevant_client PRIVATE
    platform/file_revealer.h
    platform/freedesktop_file_revealer.cpp platform/freedesktop_file_revealer.h
)
