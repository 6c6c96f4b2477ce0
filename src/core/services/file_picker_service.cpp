/*
 * Each public picker hands a title, name filters and the start of a failure message to one shared
 * path, which awaits the dialog for paths and then turns them into MFile records on a background
 * task. The single pickers go through pickFirst(), which has pickAll() keep one path and unwraps
 * the list; the folder picker talks to the dialog directly. Exceptions end in the catch of
 * pickAll() or pickFolder(), so only the log tells a failure from a cancelled dialog.
 */
#include "core/services/file_picker_service.h"

#include "core/utils/background_task.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/permission_manager.h"
#include "core/utils/text_error.h"
#include "platform/qt_open_file_dialog.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {
const auto kFilePickerServiceTag = u"FilePickerService"_s;
const auto kPickFileTitle = u"选择文件"_s;
const auto kPickImageTitle = u"选择图片"_s;
const auto kPickMusicTitle = u"选择音乐"_s;
const auto kPickVideoTitle = u"选择视频"_s;
const auto kPickFolderTitle = u"选择文件夹"_s;
// Empty, so the any-file pickers name no pattern to the dialog.
const QStringList kAnyFileFilters;
// Qt's name filter form: a label, then the patterns in parentheses with blanks between them. One
// string is one entry of the filter list.
const QStringList kImageFilters{u"图片 (*.jpg *.jpeg *.png *.gif *.webp *.bmp)"_s};
const QStringList kMusicFilters{u"音乐 (*.mp3 *.m4a *.wav *.aac *.ogg *.flac)"_s};
const QStringList kVideoFilters{u"视频 (*.mp4 *.mov *.avi *.mkv *.wmv *.flv)"_s};

// A plain function, not a coroutine: GCC 12 destroys a lambda passed straight
// into a call inside a coroutine twice.
QCoro::Task<QList<MFile>> filesAt(QStringList paths)
{
    // The paths move into the closure, so the background work owns them and does not depend on the
    // caller's frame.
    return runInBackground([paths = std::move(paths)] {
        QList<MFile> files;
        for (const QString &path : paths) {
            const QFileInfo info(path);
            // One missing file fails the whole pick: when the second of three is gone, the first
            // record is discarded and the third is not looked at.
            if (!info.exists()) throw TextError(u"cannot read the size of "_s + path);
            // Only name and size are taken; the contents stay on disk, so a large file costs no
            // memory here.
            files.append(MFile{.path = path, .fileName = info.fileName(), .size = info.size(), .bytes = {}});
        }
        return files;
    });
}
} // namespace

FilePickerService &FilePickerService::instance()
{
    // The pickers come with the permission manager, as on systems where
    // they ask for access; the desktop asks for none.
    PermissionManager::instance();
    static FilePickerService service(std::make_shared<QtOpenFileDialog>());
    return service;
}

FilePickerService::FilePickerService(std::shared_ptr<OpenFileDialog> dialog)
    : m_dialog(std::move(dialog))
{
}

FilePickerService::~FilePickerService() = default;

QCoro::Task<std::optional<MFile>> FilePickerService::pickFile()
{
    return pickFirst(kPickFileTitle, kAnyFileFilters, u"选择文件失败: "_s);
}

QCoro::Task<std::optional<MFile>> FilePickerService::pickImage()
{
    return pickFirst(kPickImageTitle, kImageFilters, u"选择图片失败: "_s);
}

QCoro::Task<std::optional<MFile>> FilePickerService::takePhoto()
{
    // Same dialog as pickImage(); only the logged failure text differs.
    return pickFirst(kPickImageTitle, kImageFilters, u"拍照失败: "_s);
}

QCoro::Task<std::optional<MFile>> FilePickerService::pickMusic()
{
    return pickFirst(kPickMusicTitle, kMusicFilters, u"选择音乐失败: "_s);
}

QCoro::Task<QList<MFile>> FilePickerService::pickMultiFiles()
{
    return pickAll(kPickFileTitle, kAnyFileFilters, u"选择多个文件失败: "_s);
}

QCoro::Task<QList<MFile>> FilePickerService::pickMultiImages()
{
    return pickAll(kPickImageTitle, kImageFilters, u"选择多张图片失败: "_s);
}

QCoro::Task<QList<MFile>> FilePickerService::pickMultiVideos()
{
    return pickAll(kPickVideoTitle, kVideoFilters, u"选择多个视频失败: "_s);
}

QCoro::Task<std::optional<QString>> FilePickerService::pickFolder()
{
    // Copied before the wait, as in pickAll(), so m_dialog is not read again after the coroutine
    // resumes.
    const std::shared_ptr<OpenFileDialog> dialog = m_dialog;
    try {
        co_return co_await dialog->pickFolder(kPickFolderTitle);
    } catch (const std::exception &error) {
        Logger::info(u"选择文件夹失败: "_s + errorText(error), kFilePickerServiceTag);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<MFile>> FilePickerService::pickFirst(QString title, QStringList nameFilters,
                                                               QString failureText)
{
    QList<MFile> files =
        co_await pickAll(std::move(title), std::move(nameFilters), std::move(failureText), ChosenFiles::first);
    // takeFirst() needs a non-empty list.
    if (files.isEmpty()) co_return std::nullopt;
    co_return files.takeFirst();
}

QCoro::Task<QList<MFile>> FilePickerService::pickAll(QString title, QStringList nameFilters, QString failureText,
                                                     ChosenFiles kept)
{
    // Held by the call: the service may be replaced while the dialog is open.
    const std::shared_ptr<OpenFileDialog> dialog = m_dialog;
    try {
        QStringList paths = co_await dialog->pickFiles(std::move(title), std::move(nameFilters));
        if (paths.isEmpty()) co_return QList<MFile>();
        // Cut before the files are looked at: of five chosen paths only the first is checked, so a
        // missing second one cannot fail a single pick. first(1) relies on the empty case having
        // returned above.
        if (kept == ChosenFiles::first) paths = paths.first(1);
        co_return co_await filesAt(std::move(paths));
    } catch (const std::exception &error) {
        Logger::info(failureText + errorText(error), kFilePickerServiceTag);
        co_return QList<MFile>();
    }
}
