target_sources(brevant_client PRIVATE
    platform/secure_store.cpp platform/secure_store.h
    platform/keychain_secure_store.cpp platform/keychain_secure_store.h
)
# The desktop's light or dark preference.
target_sources(brevant_client PRIVATE
    platform/platform_brightness.h
    platform/portal_platform_brightness.cpp platform/portal_platform_brightness.h
)
# Media playback over libmpv, voice recording over GStreamer, the ringer mode.
target_sources(brevant_client PRIVATE
    platform/mpv_player.cpp platform/mpv_player.h
    platform/platform_voice_recorder.h
    platform/gst_voice_recorder.cpp platform/gst_voice_recorder.h
    platform/ringer_mode.cpp platform/ringer_mode.h
)
# libmpv's and GStreamer's headers stay in these two files: kept out of the
# unity batches and the precompiled header, where their C macros would reach
# every other source.
set_source_files_properties(platform/mpv_player.cpp platform/gst_voice_recorder.cpp
    TARGET_DIRECTORY brevant_client PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_link_libraries(brevant_client PRIVATE PkgConfig::MPV PkgConfig::GST)
