#include "core/utils/temp_directory.h"

#include "core/utils/text_error.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

QString TempDirectory::path()
{
    static QMutex mutex;
    static std::unique_ptr<QTemporaryDir> folder;
    const QMutexLocker lock(&mutex);
    if (!folder) {
        // mkdtemp makes the folder 0700 under a random name; the permissions
        // are set once more in case the file system maps modes differently.
        auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/brevant-XXXXXX"_s);
        if (!made->isValid()) throw TextError(u"cannot create the private temporary folder: "_s + made->errorString());
        if (!QFile::setPermissions(made->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            throw TextError(u"cannot restrict the private temporary folder: "_s + made->path());
        folder = std::move(made);
    }
    return folder->path();
}
