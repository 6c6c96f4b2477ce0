brevant_add_test(bench_envelope SOURCES bench_envelope.cpp LABELS benchmark ONE_PASS)
brevant_add_test(bench_models SOURCES bench_models.cpp LABELS benchmark)
brevant_add_test(bench_websocket SOURCES bench_websocket.cpp LABELS benchmark ONE_PASS)
# Its 10 000 downloads take half a minute in the sanitizer build, three times that on a busy machine.
brevant_add_test(bench_file_manager SOURCES bench_file_manager.cpp LABELS benchmark ONE_PASS TIMEOUT 300)
# The built client's start beside a bare Qt Quick window's, under X: the
# sign-in page and the home page against the demo server; frames, memory and idling.
qt_add_executable(brevant-bare-window ${CMAKE_CURRENT_LIST_DIR}/bare_quick_window.cpp)
target_link_libraries(brevant-bare-window PRIVATE Qt6::Gui Qt6::Qml Qt6::Quick)
qt_add_executable(brevant-bare-window-multimedia ${CMAKE_CURRENT_LIST_DIR}/bare_quick_window.cpp)
target_compile_definitions(brevant-bare-window-multimedia PRIVATE BREVANT_BARE_WITH_MULTIMEDIA)
target_link_libraries(brevant-bare-window-multimedia PRIVATE Qt6::Gui Qt6::Qml Qt6::Quick Qt6::Multimedia)
qt_add_executable(brevant-bare-window-cjk ${CMAKE_CURRENT_LIST_DIR}/bare_quick_window.cpp)
target_compile_definitions(brevant-bare-window-cjk PRIVATE BREVANT_BARE_WITH_CJK)
target_link_libraries(brevant-bare-window-cjk PRIVATE Qt6::Gui Qt6::Qml Qt6::Quick)
brevant_add_test(bench_startup SOURCES bench_startup.cpp startup_probe.cpp startup_probe.h
    LABELS benchmark gui TIMEOUT 600)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp PROPERTIES
    COMPILE_DEFINITIONS "BREVANT_EXECUTABLE=\"$<PATH:RELATIVE_PATH,$<TARGET_FILE:brevant>,$<TARGET_FILE_DIR:tests_benchmarks>>\";BREVANT_BARE_WINDOW=\"$<PATH:RELATIVE_PATH,$<TARGET_FILE:brevant-bare-window>,$<TARGET_FILE_DIR:tests_benchmarks>>\";BREVANT_DEMO_SERVER=\"$<PATH:RELATIVE_PATH,$<TARGET_FILE:brevant-demo-server>,$<TARGET_FILE_DIR:tests_benchmarks>>\"")
add_dependencies(tests_benchmarks brevant brevant-bare-window brevant-bare-window-multimedia brevant-bare-window-cjk
    brevant-demo-server)

# scripts/run a second time, with nothing to build: the command to the first frame, under X.
brevant_add_test(bench_second_run SOURCES bench_second_run.cpp LABELS benchmark gui TIMEOUT 900)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bench_second_run.cpp PROPERTIES
    COMPILE_DEFINITIONS "BREVANT_SOURCE_DIR=\"$<PATH:RELATIVE_PATH,${CMAKE_SOURCE_DIR},$<TARGET_FILE_DIR:tests_benchmarks>>\";BREVANT_BUILD_DIR=\"$<PATH:RELATIVE_PATH,${CMAKE_BINARY_DIR},$<TARGET_FILE_DIR:tests_benchmarks>>\"")

# Uploads of large files: digest and multipart throughput, peak memory.
brevant_add_test(bench_file_upload SOURCES bench_file_upload.cpp LABELS benchmark ONE_PASS)

# The cloud drive's upload queue: a large file against curl, many small files at three limits.
brevant_add_test(bench_transfer_queue SOURCES bench_transfer_queue.cpp LABELS benchmark)

# Saving a large file through the save-as dialog: copy speed, peak memory.
brevant_add_test(bench_media_save SOURCES bench_media_save.cpp LABELS benchmark ONE_PASS)

# The inbound router: mixed and glued frames to every stream, frames/s and peak memory.
brevant_add_test(bench_message_router SOURCES bench_message_router.cpp LABELS benchmark ONE_PASS)

# The failed-message queue's resend on reconnect: 100 messages, 5 ms acknowledgements.
brevant_add_test(bench_message_service SOURCES bench_message_service.cpp LABELS benchmark ONE_PASS)

# The conversation list under a stream of messages: 2 000 rows, re-sort and row diff per message.
brevant_add_test(bench_conversation_list_model SOURCES bench_conversation_list_model.cpp LABELS benchmark ONE_PASS)

# The chat store under 5 000 conversation changes spread over 5 s: busy time and list signals.
brevant_add_test(bench_chat_store SOURCES bench_chat_store.cpp LABELS benchmark)

# The open conversation's rows with 10 000 messages: setMessages with a new message at the top, and with an older page.
brevant_add_test(bench_message_list_model SOURCES bench_message_list_model.cpp LABELS benchmark ONE_PASS)

# The open conversation's list under X: 10 000 messages paged in over loopback into a ListView, and reopening it.
brevant_add_test(bench_message_list_view SOURCES bench_message_list_view.cpp LABELS benchmark gui)

# The chat store's send to "sent" over a sealed socket, the server acknowledging at once: p50/p99 and time to the echo's row.
brevant_add_test(bench_message_sending SOURCES bench_message_sending.cpp LABELS benchmark ONE_PASS)

# Messages pushed at 200 a second into the open conversation with a long history: handling p99, no reset.
brevant_add_test(bench_incoming_messages SOURCES bench_incoming_messages.cpp LABELS benchmark ONE_PASS)

# The chat screen's message list scrolled end to end under X: frame times, row views made, read reports sent.
brevant_add_test(bench_chat_message_list SOURCES bench_chat_message_list.cpp LABELS benchmark gui)

# The contact store synced from nothing (500 contacts; 5 000 with BREVANT_BENCH_FULL=1): requests, sync time, grouping by pinyin cold and warm.
brevant_add_test(bench_contact_sync SOURCES bench_contact_sync.cpp LABELS benchmark)

# The contacts tab under X with 500 contacts (5 000 with BREVANT_BENCH_FULL=1): first frame with rows after the store's notification, scrolling frame times, a rename across letters.
brevant_add_test(bench_contacts_tab SOURCES bench_contacts_tab.cpp LABELS benchmark gui)

# A 1080p clip played through the video output view, 10 s by hand (3 s under ctest): pictures drawn and late, CPU time, memory.
# Under X both paths (OpenGL and software); bench_video_output_offscreen is the software path offscreen.
brevant_add_test(bench_video_output SOURCES bench_video_output.cpp LABELS benchmark gui TIMEOUT 600)
add_test(NAME bench_video_output_offscreen COMMAND tests_benchmarks bench_video_output softwarePath)
set_tests_properties(bench_video_output_offscreen PROPERTIES LABELS benchmark TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_NUMERIC=C;QT_LOGGING_RULES=qt.qpa.*=false")
brevant_test_cpu_share(bench_video_output_offscreen)

# The gallery's picture view over a 3840 x 2160 JPEG in a 1280 x 720 view: pixels held fitted and zoomed, times, memory.
brevant_add_test(bench_image_preview SOURCES bench_image_preview.cpp LABELS benchmark ONE_PASS)
# The gallery over an image message under X: to the thumbnail and the picture, the decoded size, memory through a close; paging over five.
brevant_add_test(bench_gallery_image SOURCES bench_gallery_image.cpp LABELS benchmark gui)
# The music view's record painted for a new size: the GUI thread's CPU.
brevant_add_test(bench_music_record SOURCES bench_music_record.cpp LABELS benchmark gui)

# The cloud file list under X: a large folder paged in by scrolling, chips and the grid switch, scrolling, memory.
brevant_add_test(bench_cloud_file_list SOURCES bench_cloud_file_list.cpp LABELS benchmark gui)

# A large drive file through the drive's download path against curl fetching the same address: MB/s, peak memory.
brevant_add_test(bench_cloud_file_download SOURCES bench_cloud_file_download.cpp LABELS benchmark ONE_PASS)
# The QR scanner on 1280 x 720 stand-in frames: decode time on the worker, event-loop time per frame.
brevant_add_test(bench_qr_frame_scanner SOURCES bench_qr_frame_scanner.cpp LABELS benchmark)

# The gallery over a 1080p clip served over loopback, cached and streamed: start to first picture drawn, position updates a second reaching the view (offscreen, software scene graph).
brevant_add_test(bench_gallery_playback SOURCES bench_gallery_playback.cpp LABELS benchmark TIMEOUT 300)

# The drive's search and the transfer manager under X with large replies: reply to frame, scrolling frame times.
brevant_add_test(bench_cloud_drive_search_and_transfers SOURCES bench_cloud_drive_search_and_transfers.cpp
    LABELS benchmark gui)

# The recycle bin page under X: a large bin from the reply to the frame that shows it, scrolling, memory.
brevant_add_test(bench_recycle_bin SOURCES bench_recycle_bin.cpp LABELS benchmark gui)

# A 9-person video conference on the conference screen, the fake forwarding
# unit (8 members at 640 x 480 VP8) in a process of its own: the client's CPU
# share, renderers and pictures drawn per second over 30 s (loopback, private
# network namespace, under X).
brevant_add_test(bench_conference_screen SOURCES bench_conference_screen.cpp LABELS benchmark gui NETNS
    TIMEOUT 300 LIBS brevant_webrtc_test_peer)
# The same on the software scene graph, offscreen: under Xvfb the OpenGL
# scene graph is Mesa's software rasteriser, whose threads count in the
# client's share.
add_test(NAME bench_conference_screen_offscreen COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run_in_netns
    $<TARGET_FILE:tests_benchmarks> bench_conference_screen)
set_tests_properties(bench_conference_screen_offscreen PROPERTIES LABELS "benchmark;netns" TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_NUMERIC=C;QT_LOGGING_RULES=qt.qpa.*=false")
brevant_test_cpu_share(bench_conference_screen_offscreen)
# The unit's process: the same executable run as "tests_benchmarks conference_unit_process".
target_sources(tests_benchmarks PRIVATE ${CMAKE_CURRENT_LIST_DIR}/conference_unit_process.cpp)
# The floor under the list benchmarks: a bare ListView of plain rows scrolled the same way under X, and with icons.
brevant_add_test(bench_list_scroll_floor SOURCES bench_list_scroll_floor.cpp LABELS benchmark gui)
