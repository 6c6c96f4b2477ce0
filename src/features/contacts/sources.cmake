# features/contacts: C++ files with target_sources(brevant_client PRIVATE ...), QML files with qt_target_qml_sources(brevant_client QML_FILES ...).
# The app-wide contact store: contacts and friend requests, loaded and kept up to date by events.
target_sources(brevant_client PRIVATE
    features/contacts/contact_provider.cpp features/contacts/contact_provider.h
)

# The contacts tab of the home page.
qt_target_qml_sources(brevant_client QML_FILES
    features/contacts/ContactListPage.qml
)

# The contact picker: a contact to share as a card.
target_sources(brevant_client PRIVATE
    features/contacts/contact_selection_model.cpp features/contacts/contact_selection_model.h
)
qt_target_qml_sources(brevant_client QML_FILES
    features/contacts/ContactSelectionPage.qml
)
