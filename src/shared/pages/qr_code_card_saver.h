#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class MediaSaveService;

// The QR card's save button: the card drawn at three times its size into a
// PNG in the process's private temporary folder, then handed to the media
// save service, which asks where to put it.
class QRCodeCardSaver : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr int kPixelRatio = 3;

    explicit QRCodeCardSaver(QQuickItem *parent = nullptr);

    // Saves `card`; a failure before the save dialog shows "保存失败，请重试".
    Q_INVOKABLE void save(QQuickItem *card);
    // The same, for callers that wait: the PNG's path, or none when it could not be made.
    QCoro::Task<std::optional<QString>> saveCard(QQuickItem *card);

    // The save service of later saves; none: MediaSaveService::instance().
    static void setMediaSaveServiceForTesting(MediaSaveService *service);

private:
    static QCoro::Task<std::optional<QString>> grabAndSave(QPointer<QRCodeCardSaver> self, QPointer<QQuickItem> card);
};
