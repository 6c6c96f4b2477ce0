# The fake server's user and session paths: target_sources(brevant_test_support PRIVATE ...)
