/*
 * Renders a QML card to a PNG and passes that file to the media save service. Both entry points
 * run the same coroutine, and save() merely drops its result. Failures on the way are thrown, then
 * logged and shown as a snack bar in one place at the end, where the caller gets no path.
 */
#include "shared/pages/qr_code_card_saver.h"

#include "core/services/media_save_service.h"
#include "core/utils/clock.h"
#include "core/utils/logger.h"
#include "core/utils/temp_directory.h"
#include "core/utils/text_error.h"
#include "shared/constants/theme_extensions.h"

#include <QCoroSignal>
#include <QDir>
#include <QQuickItemGrabResult>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {
const auto kQRCardTag = u"QRCodeWidget"_s;
const auto kSaveFailedText = u"保存失败，请重试"_s;

MediaSaveService *&testMediaSaveService()
{
    static MediaSaveService *service = nullptr;
    return service;
}
} // namespace

void QRCodeCardSaver::setMediaSaveServiceForTesting(MediaSaveService *service)
{
    testMediaSaveService() = service;
}

QRCodeCardSaver::QRCodeCardSaver(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void QRCodeCardSaver::save(QQuickItem *card)
{
    QCoro::connect(saveCard(card), this, [](const std::optional<QString> &) {});
}

QCoro::Task<std::optional<QString>> QRCodeCardSaver::saveCard(QQuickItem *card)
{
    return grabAndSave(this, card);
}

// Static and working through QPointers, because the page may close while the coroutine is
// suspended; a member coroutine would resume on a deleted object.
QCoro::Task<std::optional<QString>> QRCodeCardSaver::grabAndSave(QPointer<QRCodeCardSaver> self,
                                                                 QPointer<QQuickItem> card)
{
    QString path;
    try {
        if (!card || card->width() <= 0 || card->height() <= 0) throw TextError(u"the card is not laid out"_s);
        // A card of 300 × 400 is grabbed at 900 × 1200.
        const QSize size = (QSizeF(card->width(), card->height()) * kPixelRatio).toSize();
        const QSharedPointer<QQuickItemGrabResult> grab = card->grabToImage(size);
        if (!grab) throw TextError(u"the card cannot be drawn"_s);
        // The grab is ready only after the scene graph has rendered the item; the shared pointer
        // in this coroutine keeps the result alive until then.
        co_await qCoro(grab.data(), &QQuickItemGrabResult::ready);
        if (!self) co_return std::nullopt;
        const QImage image = grab->image();
        if (image.isNull()) throw TextError(u"the card was drawn empty"_s);

        const QString name = u"qrcode_"_s + QString::number(now().toMSecsSinceEpoch()) + u".png"_s;
        path = QDir(TempDirectory::path()).filePath(name);
        QSaveFile file(path);
        // QSaveFile puts the data under its final name only on commit, so a failed write leaves no
        // half-written PNG there.
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
            throw TextError(u"cannot write "_s + path + u": "_s + file.errorString());
        MediaSaveService &saving = testMediaSaveService() ? *testMediaSaveService() : MediaSaveService::instance();
        // Arguments named first: GCC 12 mishandles temporaries built inside a co_await.
        QQuickItem *context = self.data();
        QCoro::Task<bool> saved = saving.saveAudio(context, path, QString(), name);
        co_await std::move(saved);
    } catch (const std::exception &error) {
        Logger::error(u"保存二维码失败: "_s + QString::fromUtf8(error.what()), kQRCardTag);
        if (self) ThemeExtensions::instance().showErrorSnackBar(self, kSaveFailedText);
        co_return std::nullopt;
    }
    // Reached whatever the service answered: its bool is not looked at, so a path means the PNG
    // was written, not that the user stored it.
    co_return path;
}
