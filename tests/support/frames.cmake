# The fake server's server-to-client frames: target_sources(brevant_test_support PRIVATE ...)
