# shared/constants, shared/widgets, shared/utils, shared/pages

# Theme.
target_sources(brevant_client PRIVATE
    shared/constants/theme_text_style.cpp shared/constants/theme_text_style.h
    shared/constants/theme_text_theme.h
    shared/constants/theme_color_scheme.h
    shared/constants/theme_box_shadow.h
    shared/constants/theme_box_decoration.h
    shared/constants/theme_insets.h
    shared/constants/theme_data.h
    shared/constants/app_theme.cpp shared/constants/app_theme.h
    shared/constants/theme_extensions.cpp shared/constants/theme_extensions.h
    shared/utils/window_color_service.cpp shared/utils/window_color_service.h
)

# Snack-bar queue, bottom sheets, the blank and placeholder pages.
target_sources(brevant_client PRIVATE
    shared/utils/snack_bar.h
    shared/utils/snack_bar_queue.cpp shared/utils/snack_bar_queue.h
    shared/utils/bottom_sheet_utils.cpp shared/utils/bottom_sheet_utils.h
)
qt_target_qml_sources(brevant_client QML_FILES
    shared/widgets/SnackBarView.qml
    shared/widgets/BottomSheet.qml
    shared/widgets/EmptyView.qml
    shared/widgets/PlaceholderPage.qml
)
