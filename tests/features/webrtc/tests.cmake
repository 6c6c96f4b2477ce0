# Tests of features/webrtc: brevant_add_test(...)
