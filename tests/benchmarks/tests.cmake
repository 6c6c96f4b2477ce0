brevant_add_test(bench_envelope SOURCES bench_envelope.cpp LABELS benchmark)
brevant_add_test(bench_models SOURCES bench_models.cpp LABELS benchmark)
brevant_add_test(bench_websocket SOURCES bench_websocket.cpp LABELS benchmark)
brevant_add_test(bench_file_manager SOURCES bench_file_manager.cpp LABELS benchmark)
# Uploads of large files: digest and multipart throughput, peak memory.
brevant_add_test(bench_file_upload SOURCES bench_file_upload.cpp LABELS benchmark)
