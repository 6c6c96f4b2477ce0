#include "desktop_open_recorder.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

DesktopOpenRecorder::DesktopOpenRecorder()
{
    setRefusing(false);
}

DesktopOpenRecorder::~DesktopOpenRecorder()
{
    QDesktopServices::unsetUrlHandler(u"file"_s);
}

void DesktopOpenRecorder::setRefusing(bool refusing)
{
    // openUrl answers whether it could call the handler: a name that is no
    // slot of this object is how a handler says no.
    QDesktopServices::setUrlHandler(u"file"_s, this, refusing ? "refuse" : "open");
}

void DesktopOpenRecorder::open(const QUrl &url)
{
    m_opened.append(url.toLocalFile());
}
