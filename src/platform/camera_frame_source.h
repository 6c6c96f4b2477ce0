#pragma once

#include <QObject>

class QVideoSink;

// Where the scanner's pictures come from: a source puts its frames into a
// video sink, the one the page's view shows, at its own pace until stopped.
// make() picks the source for this machine.
class CameraFrameSource : public QObject
{
    Q_OBJECT

public:
    // The setting that picks the stand-in ("test") instead of the camera, and
    // the picture file it shows (empty: a generated test pattern).
    static constexpr auto kSourceSetting = "camera/source";
    static constexpr auto kTestPictureSetting = "camera/testPicture";

    using QObject::QObject;
    ~CameraFrameSource() override;

    // The stand-in when the setting asks for it; else the system's camera
    // when there is one; else none.
    static CameraFrameSource *make(QObject *parent);

    virtual void start(QVideoSink *sink) = 0;
    virtual void stop() = 0;
};
