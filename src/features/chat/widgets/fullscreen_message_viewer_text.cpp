#include "features/chat/widgets/fullscreen_message_viewer_text.h"

#include "core/models/message_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/page_route.h"
#include "core/utils/logger.h"
#include "shared/widgets/image_sources.h"

#include <QJSEngine>
#include <QFont>
#include <QJsonArray>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const auto kFullscreenViewerPage = u"qrc:/Brevant/features/chat/widgets/FullscreenMessageViewer.qml"_s;
constexpr int kViewerParagraphPixels = 18;
constexpr int kViewerLineHeightPercent = 180;

int viewerHeadingPixels(int level)
{
    switch (level) {
    case 1: return 28;
    case 2: return 24;
    case 3: return 20;
    default: return kViewerParagraphPixels;
    }
}
} // namespace

FullscreenMessageViewerText::FullscreenMessageViewerText()
{
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

FullscreenMessageViewerText *FullscreenMessageViewerText::create(QQmlEngine *, QJSEngine *)
{
    static FullscreenMessageViewerText text;
    return &text;
}

QString FullscreenMessageViewerText::plainText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList entries;
        for (auto it = object.begin(); it != object.end(); ++it)
            entries << it.key() + u": "_s + plainText(it.value());
        return u'{' + entries.join(u", "_s) + u'}';
    }
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items << plainText(item);
        return u'[' + items.join(u", "_s) + u']';
    }
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        return number == double(qint64(number)) ? QString::number(qint64(number)) : QString::number(number);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return u"null"_s;
}

QString FullscreenMessageViewerText::markdownFor(const QJsonObject &content)
{
    const QString type = content.value("type"_L1).toString(u"text"_s);
    const auto text = [&content](QLatin1StringView key) { return content.value(key).toString(); };
    if (type == "text"_L1) return text("text"_L1);
    if (type == "image"_L1) return u"![图片]("_s + text("url"_L1) + u')';
    if (type == "video"_L1) return u"**视频**\n\n"_s + text("url"_L1);
    if (type == "audio"_L1) return u"**语音消息**"_s;
    if (type == "file"_L1) return u"**文件:** "_s + text("fileName"_L1) + u"\n\n"_s + text("url"_L1);
    if (type == "music"_L1) return u"**音乐:** "_s + text("title"_L1) + u"\n\n"_s + text("singer"_L1);
    if (type == "user"_L1)
        return u"**名片:** "_s + content.value("user"_L1).toObject().value("nickname"_L1).toString();
    if (type == "call"_L1) {
        const QJsonValue callType = content.value("callType"_L1);
        return u"**通话记录:** "_s + (callType.isUndefined() || callType.isNull() ? u"未知"_s : plainText(callType))
               + u"通话"_s;
    }
    if (type == "location"_L1) {
        const QJsonValue name = content.value("name"_L1);
        QString markdown = u"**位置:** "_s + (name.isUndefined() || name.isNull() ? u"位置"_s : plainText(name));
        const QString address = text("address"_L1);
        if (!address.isEmpty()) markdown += u"\n\n"_s + address;
        return markdown;
    }
    return plainText(content);
}

QString FullscreenMessageViewerText::styledHtml(const QString &markdown, const QColor &textColor,
                                                const QColor &secondaryColor, const QColor &codeBackground)
{
    QTextDocument document;
    // The paragraph size also for what the text does not format itself (list bullets).
    QFont paragraphFont = document.defaultFont();
    paragraphFont.setPixelSize(kViewerParagraphPixels);
    document.setDefaultFont(paragraphFont);
    // Without HTML: markup in a peer's text is shown as typed, never interpreted.
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                   | QTextDocument::MarkdownNoHTML));
    // The formats to set, gathered first: setting them may split and join the fragments walked.
    struct Span
    {
        int position = 0;
        int length = 0;
        QTextCharFormat format;
        bool image = false;
    };
    QList<Span> spans;
    QList<int> blockPositions;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int heading = block.blockFormat().headingLevel();
        const bool isHeading = heading >= 1 && heading <= 3;
        if (!isHeading) blockPositions << block.position();
        const bool quote = block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            if (fragment.charFormat().isImageFormat()) {
                // Pictures on the server load from their full address, as every picture does.
                QTextImageFormat image = fragment.charFormat().toImageFormat();
                image.setName(ImageSources::instance().resolve(image.name()));
                spans.append({fragment.position(), fragment.length(), image, true});
                continue;
            }
            // The fragment's own format (bold, italic, link) in the viewer's sizes and colours.
            QTextCharFormat format = fragment.charFormat();
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.clearProperty(QTextFormat::FontPointSize);
            format.setForeground(quote ? secondaryColor : textColor);
            format.setProperty(QTextFormat::FontPixelSize,
                               isHeading ? viewerHeadingPixels(heading) : kViewerParagraphPixels);
            if (isHeading) format.setFontWeight(QFont::Bold);
            if (quote) format.setFontItalic(true);
            if (fragment.charFormat().fontFixedPitch()) format.setBackground(codeBackground);
            spans.append({fragment.position(), fragment.length(), format, false});
        }
    }
    QTextCursor cursor(&document);
    // Paragraphs (and list items and quotes) get the airy line height; headings keep their own.
    QTextBlockFormat lineHeight;
    lineHeight.setLineHeight(kViewerLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    for (const int position : std::as_const(blockPositions)) {
        cursor.setPosition(position);
        cursor.mergeBlockFormat(lineHeight);
    }
    for (const Span &span : std::as_const(spans)) {
        cursor.setPosition(span.position);
        cursor.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(span.format);
    }
    return document.toHtml();
}

QString FullscreenMessageViewerText::htmlFor(const QVariant &message, const QColor &textColor,
                                             const QColor &secondaryColor, const QColor &codeBackground) const
{
    if (message.metaType() != QMetaType::fromType<MessageModel>()) return {};
    return styledHtml(markdownFor(message.value<MessageModel>().content), textColor, secondaryColor, codeBackground);
}

void FullscreenMessageViewerText::open(QQuickItem *, const QVariant &message)
{
    NavigatorState *navigator = CustomNavigator::of().navigatorState();
    if (!navigator) {
        Logger::warning(u"No navigator to show the message on"_s, u"MessageBubble"_s);
        return;
    }
    PageRoute route;
    // The page brings its own entrance: up from below rather than the standard push.
    route.animated = false;
    route.builder = [message](const RouteSettings &) {
        return RoutePage{QUrl(kFullscreenViewerPage), {{u"message"_s, message}}};
    };
    QCoro::connect(navigator->push(std::move(route)), navigator, [](const QVariant &) {});
}
