/*
 * Maps each sort key of the cached-file listing to a fixed text, either its label or its
 * identifier.
 */
#include "core/models/cache_sort_field.h"

using namespace Qt::StringLiterals;

QString cacheSortFieldLabel(CacheSortField field)
{
    switch (field) {
    case CacheSortField::fileName:
        return u"文件名称"_s;
    case CacheSortField::fileSize:
        return u"文件大小"_s;
    case CacheSortField::createdAt:
        return u"下载时间"_s;
    // Leaves the switch for the return below it, so every path yields a text; having no default
    // label lets compilers warn about an unhandled key.
    case CacheSortField::accessedAt:
        break;
    }
    return u"访问时间"_s;
}

QString cacheSortFieldText(CacheSortField field)
{
    switch (field) {
    case CacheSortField::fileName:
        return u"CacheSortField.fileName"_s;
    case CacheSortField::fileSize:
        return u"CacheSortField.fileSize"_s;
    case CacheSortField::createdAt:
        return u"CacheSortField.createdAt"_s;
    case CacheSortField::accessedAt:
        break;
    }
    return u"CacheSortField.accessedAt"_s;
}
