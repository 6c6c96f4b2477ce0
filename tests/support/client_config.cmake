# The fake server's client-configuration path: target_sources(brevant_test_support PRIVATE ...)
