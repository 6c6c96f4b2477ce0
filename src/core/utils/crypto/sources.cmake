target_sources(brevant_client PRIVATE
    core/utils/crypto/crypto_error.h
    core/utils/crypto/base64.cpp core/utils/crypto/base64.h
    core/utils/crypto/crypto_utils.cpp core/utils/crypto/crypto_utils.h
    core/utils/crypto/encrypted_envelope.cpp core/utils/crypto/encrypted_envelope.h
    core/utils/crypto/key_derivation_settings.cpp core/utils/crypto/key_derivation_settings.h
    core/utils/crypto/encryption_manager.cpp core/utils/crypto/encryption_manager.h
)
