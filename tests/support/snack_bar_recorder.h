#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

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

    const QList<Shown> &shown() const { return m_shown; }
    QStringList messages() const;
    // Frames the window has swapped since the recorder began.
    int frames() const { return m_frames; }

private slots:
    // Reads the properties of the snack bars that are still there.
    void refresh();

private:
    void look(QQuickItem *layer);

    QList<Shown> m_shown;
    QList<QPointer<QQuickItem>> m_seen;
    int m_frames = 0;
};
