#pragma once

#include <QString>

// The sort keys of the cached-file listing, in the order the storage page offers them.
enum class CacheSortField { fileName, fileSize, createdAt, accessedAt };

// "文件名称", "文件大小", "下载时间", "访问时间".
QString cacheSortFieldLabel(CacheSortField field);
// "CacheSortField.fileName"
QString cacheSortFieldText(CacheSortField field);
