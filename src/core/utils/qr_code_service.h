#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class OpenFileDialog;
class QQuickItem;

// The one reader of the application's QR texts: finds a code in a picture
// the user picks, and acts on a scanned text. A user code opens that user's
// contact page; a group code joins the group and opens its chat. Feedback
// goes to snack bars over `context`, an item of the calling page; those
// shown after a wait are dropped when that page is gone by then.
class QRCodeService
{
public:
    // Over the system's file dialog.
    static QRCodeService &instance();

    explicit QRCodeService(std::shared_ptr<OpenFileDialog> imagePicker);
    ~QRCodeService();

    // Lets the user pick a picture and gives the text of the first QR code
    // in it. None when no picture was chosen (nothing is shown) or when it
    // holds no readable code (the error snack bar says so).
    QCoro::Task<std::optional<QString>> pickImageForQRCode(QQuickItem *context);
    // The text of the first QR code in the picture at `path`, read on a
    // worker thread; none when there is none or the file cannot be read.
    // Never throws.
    static QCoro::Task<std::optional<QString>> detectQRCodeInImage(QString path);
    // False at once, doing and showing nothing, unless `text` is one of the
    // application's codes ("brevant:..."). Otherwise acts on it (closing the
    // page on top of the current navigator first, which is the scanner when
    // one is open) and answers true once done or reported.
    QCoro::Task<bool> handleQRCode(QQuickItem *context, QString text);

private:
    static QCoro::Task<> handleUserQRCode(QPointer<QQuickItem> context, QString userId);
    static QCoro::Task<> handleGroupQRCode(QPointer<QQuickItem> context, QString conversationId,
                                           std::optional<QString> sharedUserId);

    std::shared_ptr<OpenFileDialog> m_imagePicker;
};
