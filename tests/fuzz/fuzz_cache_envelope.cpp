// Reading a feature cache entry ({"schemaVersion", "savedAt", "data"}) from
// the preferences, whatever the stored text holds.
#include "core/utils/cache_envelope.h"
#include "fuzz_support.h"
#include "stored_text.h"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static StoredText storage;
    static CacheEnvelope cache(storage, QStringLiteral("crm_cache_"), QStringLiteral("CrmCache"),
                               CacheEnvelope::crmTexts());
    storage.setText(QString::fromUtf8(Fuzz::bytes(data, size)));
    (void)cache.read(QStringLiteral("crm_cache_u1_customers"), std::chrono::minutes(30));
    (void)cache.read(QStringLiteral("crm_cache_u1_customers"), std::chrono::milliseconds::max());
    (void)cache.read(QStringLiteral("crm_cache_u1_customers"), std::chrono::minutes(30), true);
    return 0;
}
