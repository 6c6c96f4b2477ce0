# The fake server's WebSocket side: target_sources(brevant_test_support PRIVATE ...)
