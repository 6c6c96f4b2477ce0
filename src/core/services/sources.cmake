# services: C++ files with target_sources(brevant_client PRIVATE ...), QML files with qt_target_qml_sources(brevant_client QML_FILES ...).
# Expired sessions and the user-info cache.
target_sources(brevant_client PRIVATE
    core/services/auth_manager.cpp core/services/auth_manager.h
    core/services/user_service.cpp core/services/user_service.h
)
