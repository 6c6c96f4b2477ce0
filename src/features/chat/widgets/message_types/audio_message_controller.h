#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AudioService;
class QVariantAnimation;

// The state of a voice message view over the process's audio player, which
// plays one source at a time: the view shows loading, playing and progress
// only while the player's current source is its own, so the view of the
// message that played before empties when another starts. While playing,
// the progress runs linearly to 1 over the rest of the duration; position
// reports move it only while it does not run, and never back.
class AudioMessageController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The content's local "path" (used while a file exists there) and "url".
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY inputsChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY inputsChanged)
    // Whole seconds; 0 when unknown.
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY inputsChanged)

    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // 0 to 1; what the bar shows (0 for a duration under 1 s).
    Q_PROPERTY(double progress READ shownProgress NOTIFY progressChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY progressChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY inputsChanged)

public:
    explicit AudioMessageController(QObject *parent = nullptr);
    ~AudioMessageController() override;

    QString path() const { return m_path; }
    void setPath(const QString &path);
    QString url() const { return m_url; }
    void setUrl(const QString &url);
    int duration() const { return m_duration; }
    void setDuration(int seconds);

    bool playing() const { return m_playing; }
    bool loading() const { return m_loading; }
    // The progress itself, also for durations under 1 s.
    double progress() const { return m_progress; }
    double shownProgress() const { return m_duration < 1 ? 0.0 : m_progress; }
    QString elapsedText() const;
    QString totalText() const;
    // Whether the progress runs on its own now.
    bool isAnimating() const;

    // What the player plays for this message: the local file while it
    // exists, else the URL made absolute; empty for neither.
    QString playPath() const;

    // Plays, pauses or resumes; nothing while loading or without a source.
    Q_INVOKABLE void tap();

    // Tests: the player views use from now on; null restores the process instance.
    static void setAudioServiceForTesting(AudioService *service);

signals:
    void inputsChanged();
    void stateChanged();
    void progressChanged();

private:
    bool isCurrentPlayingPath() const;
    qint64 totalDurationMs() const { return qint64(m_duration) * 1000; }
    // Picks up the player's state when the view comes while its message plays.
    void adoptServiceState();
    void subscribe();
    void unsubscribe();
    void onPosition(double milliseconds);
    void onLoading(bool loading);
    void onPlaying(bool playing);
    void syncFromService();
    void runToEnd();
    // Back to idle, and deaf to the player until the next tap when `stopListening`.
    void resetState(bool stopListening);
    void setProgress(double progress);
    void setState(bool playing, bool loading);

    QString m_path;
    QString m_url;
    int m_duration = 0;
    bool m_playing = false;
    bool m_loading = false;
    double m_progress = 0;
    QPointer<AudioService> m_service;
    QVariantAnimation *m_animation;
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_adopted = false;
    // From a tap until the player has answered it.
    bool m_tapInFlight = false;
};
