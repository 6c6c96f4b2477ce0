#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

// Stands in for the desktop's default applications while it lives: every
// file URL that QDesktopServices::openUrl is given comes here and is written
// down, so that nothing is launched. When refusing, openUrl answers false
// (Qt warns "No such method" for the handler it cannot call; expect that).
class DesktopOpenRecorder : public QObject
{
    Q_OBJECT
public:
    DesktopOpenRecorder();
    ~DesktopOpenRecorder() override;

    void setRefusing(bool refusing);
    // Local paths of the files opened, in order.
    const QStringList &opened() const { return m_opened; }

public slots:
    void open(const QUrl &url);

private:
    QStringList m_opened;
};
