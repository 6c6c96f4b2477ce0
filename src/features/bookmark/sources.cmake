# features/bookmark: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# The app-wide bookmark state providers.
target_sources(brevant_client PRIVATE
    features/bookmark/bookmark_provider.h
    features/bookmark/bookmark_inbox_provider.h
    features/bookmark/bookmark_share_provider.h
    features/bookmark/bookmark_capability_provider.h
)
