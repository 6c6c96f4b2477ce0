/*
 * Provides one shared service whose colour request ignores its argument and completes with false.
 */
#include "shared/utils/window_color_service.h"

#include <QColor>

WindowColorService &WindowColorService::instance()
{
    static WindowColorService service;
    return service;
}

QCoro::Task<bool> WindowColorService::setWindowBackgroundColor(QColor color)
{
    Q_UNUSED(color);
    co_return false;
}
