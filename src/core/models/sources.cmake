# Shared JSON models, and the message previews built from them.
