#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <atomic>
#include <memory>

class QQuickWindow;

// Writes down every snack bar a window's overlay layers show, in order, as
// it comes, also one that a later snack bar replaces before anyone looks.
// Layers made after the recorder are not watched.
class SnackBarRecorder : public QObject
{
    Q_OBJECT
public:
    struct Shown
    {
        QString message;
        QColor color;
        // Frames the window had swapped before the snack bar came.
        int framesBefore = 0;
        QPointer<QQuickItem> entry; // while it is shown
    };

    explicit SnackBarRecorder(QQuickWindow *window);
    ~SnackBarRecorder() override;

    const QList<Shown> &shown() const { return m_shown; }
    QStringList messages() const;
    // Frames the window has swapped since the recorder began.
    int frames() const { return *m_frames; }

private slots:
    // Reads the properties of the snack bars that are still there.
    void refresh();

private:
    void look(QQuickItem *layer);

    QList<Shown> m_shown;
    QList<QPointer<QQuickItem>> m_seen;
    // Counted on the render thread, which may be swapping a frame while the
    // recorder is destroyed: the count is shared with the counting slot, and
    // the slot never touches the recorder.
    std::shared_ptr<std::atomic<int>> m_frames = std::make_shared<std::atomic<int>>(0);
    QMetaObject::Connection m_frameCounting;
};
