#include "demo_avatar.h"

#include <QBuffer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
QByteArray drawAvatarPng(const QString &glyph, const QColor &color, int sizePx)
{
    // Opaque: the PNG holds no alpha channel, and encodes in about half the time.
    QImage image(sizePx, sizePx, QImage::Format_RGB888);
    image.fill(color);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font;
        font.setPixelSize(sizePx / 2);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, glyph);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
} // namespace

QByteArray demoAvatarPng(const QString &glyph, const QColor &color, int sizePx)
{
    // Each picture is made once a process: a process that starts several
    // demo servers (the demo's tests) draws and encodes it only for the first.
    static QMutex mutex;
    static QHash<QString, QByteArray> made;
    const QString key = u"%1 %2 %3"_s.arg(glyph, QString::number(color.rgba()), QString::number(sizePx));
    const QMutexLocker lock(&mutex);
    auto found = made.constFind(key);
    if (found == made.cend()) found = made.insert(key, drawAvatarPng(glyph, color, sizePx));
    return *found;
}
