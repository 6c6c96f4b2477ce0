/*
 * Does the C++ work of the text message view: preparing the text with its links, opening a link,
 * copying, and choosing a selection colour. build() cuts the text first and looks for links only
 * in what is left, then returns the rich text with a link list that shares its numbering. The
 * object keeps no state between calls.
 */
#include "features/chat/widgets/message_types/text_message_actions.h"

#include "core/utils/logger.h"
#include "features/chat/widgets/message_types/text_message_spans.h"
#include "shared/constants/theme_extensions.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQuickItem>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const auto kTextMessageActionsTag = u"TextMessageWidget"_s;
// A colour is dark when its relative luminance, offset for flare, squared
// stays at or under this: then light text reads better on it than dark.
constexpr double kDarkThreshold = 0.15;
constexpr double kFlare = 0.05;

// Relative luminance from 0 for black to 1 for white: each sRGB channel is made linear first, then
// weighted, green counting most.
double selectionBackgroundLuminance(const QColor &color)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}
} // namespace

TextMessageActions::TextMessageActions()
{
    // The engine must leave this object alone, since it is a static shared by every engine that
    // asks for it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

TextMessageActions *TextMessageActions::create(QQmlEngine *, QJSEngine *)
{
    static TextMessageActions actions;
    return &actions;
}

QVariantMap TextMessageActions::build(const QString &text, int maxLength, bool canExpand, const QColor &linkColor) const
{
    const QString shown = messageTextDisplay(text, maxLength, canExpand);
    const QList<TextMessageSpan> spans = textMessageSpans(shown);
    QStringList links;
    for (const TextMessageSpan &span : spans)
        links.append(span.isLink ? span.text : QString());
    return {{u"shown"_s, shown},
            {u"cut"_s, shown.size() < text.size()},
            {u"html"_s, textMessageHtml(spans, linkColor)},
            {u"links"_s, links}};
}

void TextMessageActions::openLink(QQuickItem *context, const QString &link) const
{
    const QUrl url(textMessageLinkAddress(link), QUrl::StrictMode);
    // Only web addresses come here (the link pattern starts with them), so
    // the scheme check only guards against a future caller.
    const bool web = url.isValid() && (url.scheme() == "https"_L1 || url.scheme() == "http"_L1);
    // A refused address and a failed launch end in the same warning.
    if (web && QDesktopServices::openUrl(url)) return;
    Logger::warning(u"A message link could not be opened"_s, kTextMessageActionsTag);
    ThemeExtensions::instance().showWarningSnackBar(context, u"无法打开链接"_s);
}

void TextMessageActions::copy(const QString &text) const
{
    // Setting an empty text would wipe what the clipboard holds.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

QColor TextMessageActions::selectionColor(const QColor &background) const
{
    const double lifted = selectionBackgroundLuminance(background) + kFlare;
    // The switch lies at a luminance of about 0.337, as 0.387 squared is 0.15. Mid grey (0.5 per
    // channel) has about 0.214 and still gets white.
    QColor color = lifted * lifted <= kDarkThreshold ? QColor(Qt::white) : QColor(Qt::black);
    color.setAlphaF(0.45f);
    return color;
}
