# features/office: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# The unread counts of announcements and notifications, with the two server calls behind them.
target_sources(brevant_client PRIVATE
    features/office/org_api.cpp features/office/org_api.h
    features/office/announcement_notifier.cpp features/office/announcement_notifier.h
    features/office/announcement_provider.cpp features/office/announcement_provider.h
    features/office/notification_unread_summary.cpp features/office/notification_unread_summary.h
    features/office/notification_api.cpp features/office/notification_api.h
    features/office/notification_provider.cpp features/office/notification_provider.h
)

# The announcement list page: its cards' texts, rows and page state.
target_sources(brevant_client PRIVATE
    features/office/announcement_list_texts.cpp features/office/announcement_list_texts.h
    features/office/announcement_list_model.cpp features/office/announcement_list_model.h
    features/office/announcement_list_controller.cpp features/office/announcement_list_controller.h
)

# The workbench tab of the home page.
list(APPEND brevant_qml_files
    features/office/OfficePage.qml
    features/office/AnnouncementListPage.qml
    features/office/AnnouncementCard.qml
    features/office/AnnouncementDetailPage.qml
)

# The notification centre the bell opens.
list(APPEND brevant_qml_files
    features/office/NotificationCenterPage.qml
)
