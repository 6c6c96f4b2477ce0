# app: C++ files with target_sources(brevant_client PRIVATE ...), QML files with qt_target_qml_sources(brevant_client QML_FILES ...).
# The executable's main.cpp is built apart (src/CMakeLists.txt); the root view and its layers live in the library.

# The call layer: what it draws for the call state, and its view.
target_sources(brevant_client PRIVATE
    app/call_overlay_controller.cpp app/call_overlay_controller.h
)
qt_target_qml_sources(brevant_client QML_FILES
    app/GlobalCallOverlay.qml
)
