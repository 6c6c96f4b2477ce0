# The fake server's client-configuration path is part of the fake server's core
# (fake_server_core.cmake), which the demo server shares.
