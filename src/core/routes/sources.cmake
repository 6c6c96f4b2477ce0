# Route names, the route table and the two route generators.
target_sources(brevant_client PRIVATE
    core/routes/route_settings.h
    core/routes/route_page.h
    core/routes/page_route.h
    core/routes/app_routes.cpp core/routes/app_routes.h
    core/routes/route_arguments.cpp core/routes/route_arguments.h
)
