# features/crm: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# What sign-out resets of the CRM: its state providers and its per-user stores.
target_sources(brevant_client PRIVATE
    features/crm/crm_cache.cpp features/crm/crm_cache.h
    features/crm/crm_capability_provider.cpp features/crm/crm_capability_provider.h
    features/crm/crm_company_provider.cpp features/crm/crm_company_provider.h
    features/crm/crm_customer_provider.cpp features/crm/crm_customer_provider.h
    features/crm/crm_dashboard_provider.cpp features/crm/crm_dashboard_provider.h
    features/crm/crm_draft_provider.cpp features/crm/crm_draft_provider.h
    features/crm/crm_draft_queue.cpp features/crm/crm_draft_queue.h
    features/crm/crm_lead_provider.cpp features/crm/crm_lead_provider.h
    features/crm/crm_opportunity_provider.cpp features/crm/crm_opportunity_provider.h
    features/crm/crm_visit_provider.cpp features/crm/crm_visit_provider.h
)
# The offline flag the CRM screens show.
target_sources(brevant_client PRIVATE
    features/crm/crm_offline_provider.cpp features/crm/crm_offline_provider.h
)
