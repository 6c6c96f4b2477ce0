# geo/location_picker: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# The location picker: a point typed in degrees, with an optional name and address, until the map comes.
target_sources(brevant_client PRIVATE
    geo/location_picker/picked_location.cpp geo/location_picker/picked_location.h
    geo/location_picker/location_picker_form.cpp geo/location_picker/location_picker_form.h
)
list(APPEND brevant_qml_files
    geo/location_picker/LocationPickerPage.qml
)
