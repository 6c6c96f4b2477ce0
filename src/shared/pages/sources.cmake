# The QR card, its page and the camera scanner.
target_sources(brevant_client PRIVATE
    shared/pages/qr_code_image.cpp shared/pages/qr_code_image.h
    shared/pages/qr_code_card_saver.cpp shared/pages/qr_code_card_saver.h
    shared/pages/qr_scan_controller.cpp shared/pages/qr_scan_controller.h
    shared/pages/scan_area_shape.cpp shared/pages/scan_area_shape.h
)
list(APPEND brevant_qml_files
    shared/pages/QRCodeWidget.qml
    shared/pages/QRCodeDisplayPage.qml
    shared/pages/QRScanPage.qml
)
target_link_libraries(brevant_client PRIVATE ZXing::ZXing)
