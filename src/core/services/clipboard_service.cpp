/*
 * Looks for a picture in the clipboard by trying its sources in order: image data first, then text
 * holding Base64, then text naming an image file. It also writes picture bytes to a new temporary
 * file. The clipboard is read directly in the coroutine, while encoding and file work go through
 * runInBackground() with their inputs moved into the task. Helpers signal trouble with TextError,
 * and the callers turn that into a log line and an empty result. The code here keeps no state
 * between calls.
 */
#include "core/services/clipboard_service.h"

#include "core/services/clipboard_image_text.h"
#include "core/utils/background_task.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/temp_directory.h"
#include "core/utils/text_error.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const auto kClipboardServiceTag = u"ClipboardService"_s;
const QStringList kClipboardImageExtensions{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"bmp"_s};
// Names tried after the plain one before the write gives up; another paste in
// the same millisecond is the only reason for a second try.
constexpr int kPastedImageNameAttempts = 100;

// The clipboard's picture, taken at once: the clipboard may change while it
// is encoded. PNG bytes, or an image to encode when the program that copied
// it offered no PNG.
void readClipboardPicture(QByteArray &png, QImage &image)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data) return;
    // PNG bytes offered by the other program are passed on untouched. The decoded image is fetched
    // only when that format is missing or empty, which avoids a needless second encoding.
    if (data->hasFormat(u"image/png"_s)) png = data->data(u"image/png"_s);
    if (png.isEmpty() && data->hasImage()) image = qvariant_cast<QImage>(data->imageData());
}

// Plain functions, not coroutines: GCC 12 destroys a lambda passed straight
// into a call inside a coroutine twice.
QCoro::Task<QByteArray> encodePng(QImage image)
{
    return runInBackground([image = std::move(image)] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The exception reaches getImageFromClipboard(), which logs it and goes on to the
        // clipboard's text.
        if (!image.save(&buffer, "PNG")) throw TextError(u"the picture cannot be written as PNG"_s);
        return png;
    });
}

// None when no file is there any more.
QCoro::Task<std::optional<QByteArray>> readWholeFile(QString path)
{
    return runInBackground([path = std::move(path)]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.exists()) return std::nullopt;
        if (!file.open(QIODevice::ReadOnly)) throw TextError(u"cannot open %1: %2"_s.arg(path, file.errorString()));
        QByteArray bytes = file.readAll();
        // readAll() has no way to report an error and may return only the part read so far, so the
        // error state decides whether the bytes are complete.
        if (file.error() != QFileDevice::NoError)
            throw TextError(u"cannot read %1: %2"_s.arg(path, file.errorString()));
        return bytes;
    });
}

// Made with O_EXCL, so an existing file (or a link planted at the name) is
// never written through.
QCoro::Task<QString> writeNewFile(QString folder, qint64 epochMs, QByteArray bytes)
{
    return runInBackground([folder = std::move(folder), epochMs, bytes = std::move(bytes)] {
        const QString stem = folder + u"/pasted_image_"_s + QString::number(epochMs);
        // Attempt 0 is the plain name and attempts 1 to 100 add a number, so 101 names are tried.
        // For 1700000000000 the last one is pasted_image_1700000000000_100.png.
        for (int attempt = 0; attempt <= kPastedImageNameAttempts; ++attempt) {
            const QString path = stem + (attempt == 0 ? QString() : u'_' + QString::number(attempt)) + u".png"_s;
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                // Only a taken name leads to the next attempt. exists() follows links and is false
                // for a link whose target is missing, hence the separate isSymLink() test. Other
                // causes, such as a missing folder, would fail for the next name too and end the
                // loop.
                if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) continue;
                throw TextError(u"cannot create %1: %2"_s.arg(path, file.errorString()));
            }
            // The order matters: write() may leave bytes in QFile's buffer, flush() hands them to
            // the system, and fsync() then asks the system to put them on the disk. Each step runs
            // only if the one before it succeeded.
            const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
            if (!written) {
                // Copied first, because close() and remove() can change the file's error text. The
                // partial file is removed so that no truncated picture stays behind.
                const QString why = file.errorString();
                file.close();
                file.remove();
                throw TextError(u"cannot write %1: %2"_s.arg(path, why));
            }
            return path;
        }
        throw TextError(u"no free name for %1.png"_s.arg(stem));
    });
}

// "file:///home/a%20b.png" gives "/home/a b.png"; any other text stays.
QString normalizeFilePath(const QString &text)
{
    if (!text.startsWith(u"file://")) return text;
    return QUrl::fromPercentEncoding(text.sliced(7).toUtf8());
}

bool isValidImageFile(const QString &text)
{
    const QString path = normalizeFilePath(text);
    // Rejects directories and missing paths, so ordinary clipboard text normally ends here.
    if (!QFileInfo(path).isFile()) return false;
    const QString lower = path.toLower();
    // "/tmp/Photo.JPG" gives "jpg" and is accepted. Without a dot lastIndexOf() returns -1, so the
    // whole path is compared, and an absolute path matches no entry in the list.
    return kClipboardImageExtensions.contains(lower.sliced(lower.lastIndexOf(u'.') + 1));
}

QCoro::Task<std::optional<QByteArray>> readImageFromFile(QString text)
{
    // Takes the text as isValidImageFile() saw it, since that check returns only a yes or no and
    // not the path it worked out.
    const QString path = normalizeFilePath(text);
    try {
        std::optional<QByteArray> bytes = co_await readWholeFile(path);
        // The file existed when it was checked but may have been removed before the read. That is
        // logged as information, not as an error.
        if (!bytes) {
            Logger::info(u"File does not exist: "_s + path, kClipboardServiceTag);
            co_return std::nullopt;
        }
        Logger::info(u"Successfully read image from file: "_s + path, kClipboardServiceTag);
        co_return bytes;
    } catch (const std::exception &error) {
        Logger::error(u"Failed to read image from file: "_s + errorText(error), kClipboardServiceTag);
        co_return std::nullopt;
    }
}

std::optional<QByteArray> decodeBase64Image(const QString &text)
{
    try {
        QByteArray bytes = decodeBase64ImageText(text);
        Logger::info(u"Successfully decoded image from clipboard"_s, kClipboardServiceTag);
        return bytes;
    } catch (const std::exception &error) {
        Logger::error(u"Failed to decode base64 image data: "_s + errorText(error), kClipboardServiceTag);
        return std::nullopt;
    }
}
} // namespace

ClipboardService &ClipboardService::instance()
{
    static ClipboardService service;
    return service;
}

QCoro::Task<std::optional<QByteArray>> ClipboardService::getImageFromClipboard()
{
    try {
        QByteArray bytes;
        QImage image;
        readClipboardPicture(bytes, image);

        // A picture copied from another program, or a screenshot.
        try {
            // Not in a conditional expression: GCC 12 miscompiles a co_await there.
            if (bytes.isEmpty() && !image.isNull()) bytes = co_await encodePng(std::move(image));
            // Still empty when the clipboard holds no picture. A failed encoding leaves through
            // the inner catch instead; both then fall through to the text, which the outer catch
            // alone would not allow.
            if (!bytes.isEmpty()) {
                Logger::info(u"Read %1 bytes image from system pasteboard"_s.arg(bytes.size()), kClipboardServiceTag);
                co_return bytes;
            }
        } catch (const std::exception &error) {
            Logger::warning(u"读取系统剪贴板二进制图片失败: "_s + errorText(error), kClipboardServiceTag);
        }

        const QString text = QGuiApplication::clipboard()->text();
        if (text.isEmpty()) {
            Logger::info(u"Clipboard is empty or has no text"_s, kClipboardServiceTag);
            co_return std::nullopt;
        }
        Logger::info(u"Clipboard text length: %1"_s.arg(text.size()), kClipboardServiceTag);
        // The prefix settles the matter: text that starts like Base64 but does not decode gives no
        // picture and is not tried as a path.
        if (isBase64ImageText(text)) co_return decodeBase64Image(text);

        // A copied path often carries a line break, and "/tmp/a.png\n" would not be found as a
        // file.
        const QString trimmed = text.trimmed();
        if (isValidImageFile(trimmed)) co_return co_await readImageFromFile(trimmed);

        Logger::info(u"Clipboard does not contain image data"_s, kClipboardServiceTag);
        co_return std::nullopt;
    } catch (const std::exception &error) {
        Logger::error(u"Failed to get image from clipboard: "_s + errorText(error), kClipboardServiceTag);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> ClipboardService::saveImageBytesToTempFile(QByteArray bytes)
{
    try {
        // The time is taken once, before the background task starts, so all the names tried for
        // one paste share the same number.
        const QString path = co_await writeNewFile(TempDirectory::path(), now().toMSecsSinceEpoch(), std::move(bytes));
        Logger::info(u"Saved pasted image to temp file: "_s + path, kClipboardServiceTag);
        co_return path;
    } catch (const std::exception &error) {
        Logger::error(u"保存剪贴板图片临时文件失败: "_s + errorText(error), kClipboardServiceTag);
        co_return std::nullopt;
    }
}
