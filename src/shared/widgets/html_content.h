#pragma once

#include <QString>

#include <functional>

// Server HTML (announcements, notifications) made safe to show, and its
// one-line plain text for list previews. The view is HtmlContent.qml, which
// shows the prepared HTML through Qt's rich-text engine (no script runs
// there, and a link does nothing); QML reaches these rules through the
// HtmlContentText singleton.
class HtmlContent
{
public:
    // The address of a server file path (empty stays empty, a web address stays as it is).
    using FileUrl = std::function<QString(const QString &path)>;

    // Without scripts, styles, frames, embedded objects and forms (whole
    // elements, then stray tags of those names), and with each image's
    // double-quoted source made a file address by `fileUrlOf`.
    static QString prepare(const QString &html, const FileUrl &fileUrlOf);
    // One line: block tags become a space, other tags vanish, the common
    // entities are decoded and runs of white space become one space.
    static QString toPlainText(const QString &html);
};
