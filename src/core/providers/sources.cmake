# providers: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# Provider base and theme.
target_sources(brevant_client PRIVATE
    core/providers/base_provider.cpp core/providers/base_provider.h
    core/providers/theme_provider.cpp core/providers/theme_provider.h
)
# The signed-in account's device list.
target_sources(brevant_client PRIVATE
    core/providers/device_provider.cpp core/providers/device_provider.h
)
# The registry through which a view context finds the app-wide providers.
target_sources(brevant_client PRIVATE
    core/providers/app_providers.cpp core/providers/app_providers.h
)
# The connection status for views.
target_sources(brevant_client PRIVATE
    core/providers/websocket_provider.cpp core/providers/websocket_provider.h
)
