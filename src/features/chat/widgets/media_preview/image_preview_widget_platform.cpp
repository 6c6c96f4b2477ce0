/*
 * Tells regular files from folders and missing paths, following symbolic links.
 */
#include "features/chat/widgets/media_preview/image_preview_widget_platform.h"

#include <QFileInfo>

bool checkFileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}
