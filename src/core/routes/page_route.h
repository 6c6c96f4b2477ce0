#pragma once

#include "core/routes/route_page.h"
#include "core/routes/route_settings.h"

#include <functional>

// A route as a navigator pushes it: its settings, whether its push and pop
// are animated, and how it builds its page. The page is built when the
// navigator shows the route, not when the route is made.
struct PageRoute
{
    RouteSettings settings;
    bool animated = true;
    std::function<RoutePage(const RouteSettings &)> builder;

    RoutePage buildPage() const { return builder ? builder(settings) : RoutePage{}; }
};
