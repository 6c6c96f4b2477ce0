/*
 * Paints a slanted, repeating watermark of text, an image or both across the item, and lets input
 * through to what lies below. The setters store a value and request a repaint, and paint works out
 * the text layout and grid afresh from the current fields. A new image address instead goes
 * through resolveImage, imageArrived and setImage. m_imageReply holds the one request that still
 * counts; detachImage drops it before another starts or the item goes.
 */
#include "shared/widgets/watermark_overlay.h"

#include "core/api/api_service.h"
#include "core/utils/logger.h"

#include <QFont>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QQmlEngine>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {
const auto kWatermarkOverlayTag = u"WatermarkOverlay"_s;

bool isFinite(const QSizeF &size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height());
}

// The text on one line, left to right, in the watermark's medium weight.
// Laid out once per paint and drawn into every tile.
std::unique_ptr<QTextLayout> layOutText(const QString &text, qreal fontSize)
{
    QFont font;
    // QFont sizes in whole pixels only.
    font.setPixelSize(std::max(1, qRound(fontSize)));
    font.setWeight(QFont::Medium);
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}
} // namespace

// Both loops include their upper bound, and the first centre lies half a step outside the canvas,
// so the edges are covered too. With stepX 100 and a width of 250 there are 3 columns and centres
// at x = -50, 50, 150 and 250.
QList<QPointF> WatermarkOverlay::Tiling::centres() const
{
    QList<QPointF> points;
    points.reserve(qsizetype(rows + 1) * (columns + 1));
    for (int i = 0; i <= rows; ++i) {
        for (int j = 0; j <= columns; ++j)
            points.append(QPointF(j * stepX - stepX / 2, i * stepY - stepY / 2));
    }
    return points;
}

std::optional<WatermarkOverlay::Tiling> WatermarkOverlay::tiling(const QSizeF &canvas, const QSizeF &textSize,
                                                                 qreal imageSide, qreal gap)
{
    // NaN would slip through the comparisons below, and converting NaN or infinity to int is
    // undefined.
    if (!isFinite(canvas) || !isFinite(textSize) || !std::isfinite(imageSide) || !std::isfinite(gap)) return {};
    if (canvas.width() <= 0 || canvas.height() <= 0 || gap <= 0) return {};

    Tiling tiling;
    // The image sits above the text: an image side of 40 and a text of 80 by 20 make a tile of 80
    // by 60.
    tiling.tileSize = QSizeF(std::max(textSize.width(), imageSide), imageSide + textSize.height());
    if (tiling.tileSize.width() <= 0 || tiling.tileSize.height() <= 0) return {};

    constexpr qreal angle = kAngleDegrees * std::numbers::pi / 180.0;
    // Absolute values make the steps independent of the direction of the slant.
    const qreal c = std::abs(std::cos(angle));
    const qreal s = std::abs(std::sin(angle));
    const qreal w = tiling.tileSize.width();
    const qreal h = tiling.tileSize.height();
    // The steps are the bounding box of the rotated tile plus the gap, so neighbours cannot
    // overlap. At 30 degrees, a tile of 80 by 60 with a gap of 20 would give about 119.3 by 112.
    tiling.stepX = w * c + h * s + gap;
    tiling.stepY = w * s + h * c + gap;
    tiling.columns = int(std::ceil(canvas.width() / tiling.stepX));
    tiling.rows = int(std::ceil(canvas.height() / tiling.stepY));
    return tiling;
}

WatermarkOverlay::WatermarkOverlay(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // Everything passes through to the items below.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setAcceptTouchEvents(false);
    setActiveFocusOnTab(false);
    setFlag(ItemAcceptsInputMethod, false);
    setFlag(ItemIsFocusScope, false);
    setAntialiasing(true);
}

WatermarkOverlay::~WatermarkOverlay()
{
    detachImage();
}

void WatermarkOverlay::setText(const QString &text)
{
    if (m_text == text) return;
    m_text = text;
    update();
    emit textChanged();
}

void WatermarkOverlay::setFontSize(qreal fontSize)
{
    if (m_fontSize == fontSize) return;
    m_fontSize = fontSize;
    update();
    emit fontSizeChanged();
}

void WatermarkOverlay::setGap(qreal gap)
{
    if (m_gap == gap) return;
    m_gap = gap;
    update();
    emit gapChanged();
}

void WatermarkOverlay::setImageUrl(const QString &imageUrl)
{
    if (m_imageUrl == imageUrl) return;
    m_imageUrl = imageUrl;
    // Before completion the first fetch waits for all initial values.
    if (isComponentComplete()) resolveImage();
    emit imageUrlChanged();
}

void WatermarkOverlay::setImageSize(qreal imageSize)
{
    if (m_imageSize == imageSize) return;
    m_imageSize = imageSize;
    update();
    emit imageSizeChanged();
}

void WatermarkOverlay::setShowText(bool showText)
{
    if (m_showText == showText) return;
    m_showText = showText;
    update();
    emit showTextChanged();
}

void WatermarkOverlay::setColor(const QColor &color)
{
    if (m_color == color) return;
    m_color = color;
    update();
    emit colorChanged();
}

void WatermarkOverlay::setApiService(ApiService *api)
{
    // Used from the next fetch on; an image already loaded or requested is not fetched again.
    m_api = api;
}

void WatermarkOverlay::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    resolveImage();
}

void WatermarkOverlay::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the grid, while a new size changes its rows and columns.
    if (newGeometry.size() != oldGeometry.size()) update();
}

void WatermarkOverlay::resolveImage()
{
    // Done even when the new address is empty, or a late reply would bring the old image back.
    detachImage();
    const QString path = m_imageUrl.trimmed();
    if (path.isEmpty()) {
        setImage({});
        return;
    }
    ApiService &api = m_api ? *m_api : ApiService::instance();
    const QUrl url(api.parseFileURL(path));
    // Until the new image arrives the previous one stays.
    QNetworkRequest request(url);
    m_imageReply = network().get(request);
    connect(m_imageReply.data(), &QNetworkReply::finished, this,
            [this, reply = m_imageReply.data()] { imageArrived(reply); });
}

void WatermarkOverlay::detachImage()
{
    if (!m_imageReply) return;
    QNetworkReply *reply = m_imageReply;
    m_imageReply = nullptr;
    // abort() emits finished synchronously, so the connection has to go first to keep imageArrived
    // from being called.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void WatermarkOverlay::imageArrived(QNetworkReply *reply)
{
    if (reply != m_imageReply) return;
    // Cleared before setImage emits its signal, so a handler that sets another address does not
    // abort the reply being read here.
    m_imageReply = nullptr;
    // Deletion is deferred because this runs inside the reply's own signal and its data is still
    // read below.
    reply->deleteLater();

    // A reply without an HTTP status gives 0 here and counts as failed.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        image = QImage::fromData(reply->readAll());
    // The query and user info are cut from the logged address, as they can carry credentials.
    if (image.isNull())
        Logger::warning(u"watermark image failed to load: %1"_s.arg(
                            reply->url().toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)),
                        kWatermarkOverlayTag);
    // A failed image leaves the text alone.
    setImage(image);
}

void WatermarkOverlay::setImage(const QImage &image)
{
    // Clearing an already empty image is no change; a loaded image is always announced, without
    // comparing pixels.
    if (m_image.isNull() && image.isNull()) return;
    m_image = image;
    update();
    emit imageChanged();
}

QNetworkAccessManager &WatermarkOverlay::network()
{
    // The engine owns its manager. A private one is created only when an item without an engine
    // first needs it.
    if (QQmlEngine *engine = qmlEngine(this)) return *engine->networkAccessManager();
    if (!m_ownNetwork) m_ownNetwork = std::make_unique<QNetworkAccessManager>();
    return *m_ownNetwork;
}

void WatermarkOverlay::paint(QPainter *painter)
{
    const bool hasImage = !m_image.isNull() && m_imageSize > 0;
    const bool hasText = m_showText && !m_text.trimmed().isEmpty() && m_fontSize > 0;
    if (!hasImage && !hasText) return;

    std::unique_ptr<QTextLayout> layout;
    QSizeF textSize;
    if (hasText) {
        layout = layOutText(m_text, m_fontSize);
        const QTextLine line = layout->lineAt(0);
        textSize = QSizeF(line.naturalTextWidth(), line.height());
    }
    const qreal imageSide = hasImage ? m_imageSize : 0;
    const auto grid = tiling(size(), textSize, imageSide, m_gap);
    // No grid means an empty canvas, a gap that is not positive or a size that cannot be tiled,
    // and nothing is drawn.
    if (!grid) return;

    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setPen(m_color);
    // Coordinates are relative to the tile's centre. For a tile 60 high with an image side of 40,
    // the image spans -30 to 10 and the text starts at 10.
    const qreal top = -grid->tileSize.height() / 2;
    const QRectF imageRect(-imageSide / 2, top, imageSide, imageSide);
    const QPointF textOrigin(-textSize.width() / 2, top + imageSide);
    for (const QPointF &centre : grid->centres()) {
        // Saved and restored per tile, or the shifts and rotations would add up from one tile to
        // the next.
        painter->save();
        painter->translate(centre);
        // Rotating after the translation turns each tile about its own centre and leaves the grid
        // itself upright.
        painter->rotate(kAngleDegrees);
        if (hasImage) {
            // Stretched to the square, whatever the image's own shape.
            painter->setOpacity(kImageOpacity);
            painter->drawImage(imageRect, m_image);
            // The text is drawn before restore(), so the opacity is reset here and the text keeps
            // just the alpha of its colour.
            painter->setOpacity(1.0);
        }
        if (layout) layout->draw(painter, textOrigin);
        painter->restore();
    }
}
