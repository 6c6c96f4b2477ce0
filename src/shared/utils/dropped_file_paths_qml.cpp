#include "shared/utils/dropped_file_paths_qml.h"

#include "core/utils/logger.h"
#include "shared/utils/dropped_file_paths.h"

#include <QJSEngine>

using namespace Qt::StringLiterals;

void DroppedFilePathsQml::read(const QList<QUrl> &urls, const QJSValue &onDone)
{
    // The singleton belongs to the engine: with it gone, so is the function.
    readDroppedFilePaths(urls, this, [this, onDone](const QStringList &paths) {
        QJSEngine *engine = qjsEngine(this);
        if (!engine || !onDone.isCallable()) return;
        const QJSValue result = onDone.call({engine->toScriptValue(paths)});
        if (result.isError()) Logger::warning(u"drop handler failed: "_s + result.toString(), u"DroppedFilePaths"_s);
    });
}
