/*
 * Builds a Qt multipart body from the form's fields and then its files, each in list order. The
 * form is only read, so every call can make new parts and open the files again. The caller owns
 * the returned body.
 */
#include "core/api/multipart_form.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace {
// Quotes are not allowed inside the quoted names of a Content-Disposition.
QString quotedName(QString name)
{
    // For example, a"b becomes "a%22b". A raw line break would end the header line early, so it
    // turns into a space.
    return u'"' + name.replace(u'"', u"%22"_s).replace(u'\r', u' ').replace(u'\n', u' ') + u'"';
}
} // namespace

QHttpMultiPart *MultipartForm::build(QString *error) const
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &field : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, u"form-data; name=%1"_s.arg(quotedName(field.name)));
        part.setBody(field.value.toUtf8());
        multipart->append(part);
    }
    for (const auto &file : files) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       u"form-data; name=%1; filename=%2"_s.arg(quotedName(file.name), quotedName(file.fileName)));
        part.setHeader(QNetworkRequest::ContentTypeHeader,
                       file.mimeType.isEmpty() ? u"application/octet-stream"_s : file.mimeType);
        if (file.path.isEmpty()) {
            part.setBody(file.bytes);
        } else {
            // The part does not own its device. As a child of the multipart, the file stays open
            // while the body is sent and is deleted with it.
            auto *device = new QFile(file.path, multipart);
            if (!device->open(QIODevice::ReadOnly)) {
                if (error) *error = u"Cannot open %1: %2"_s.arg(file.path, device->errorString());
                delete multipart;
                return nullptr;
            }
            part.setBodyDevice(device);
        }
        multipart->append(part);
    }
    return multipart;
}
