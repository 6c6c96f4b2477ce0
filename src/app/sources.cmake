# app: C++ files with target_sources(brevant_client PRIVATE ...), QML files with qt_target_qml_sources(brevant_client QML_FILES ...).
# The executable's main.cpp is built apart (src/CMakeLists.txt); the root view and its layers live in the library.
