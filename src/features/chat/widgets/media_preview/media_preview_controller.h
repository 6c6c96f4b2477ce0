#pragma once

#include "core/models/cloud_file_model.h"
#include "core/models/message_model.h"
#include "features/media_preview/media_preview_timings.h"
#include "features/media_preview/stream_throttle.h"

#include <qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QMarginsF>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class ApiService;
class CacheFileType;
class FileManager;
class MediaPreviewItemModel;
class MediaSaveService;
class MpvPlayer;
class QQuickItem;
struct SystemPipEvent;

// The state and rules of the media gallery page: the items it pages through
// (chat messages or cloud files, taken once when it starts), the current
// item, whether the controls show, the load of the item that stays current
// for a moment, the keys, taps and the slide-to-dismiss. The page's view
// draws from it and hands it every input; closing is the host's business,
// asked for with closeRequested().
class MediaPreviewController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/chat/widgets/media_preview/media_preview_item_model.h")
    Q_MOC_INCLUDE("platform/mpv_player.h")
    Q_MOC_INCLUDE(<QQuickItem>)

    // Inputs of the host. The source, both lists and the first index are read
    // once, by start(); the others whenever they are used.
    // "cloud" for cloud files; anything else means chat messages.
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    // MessageModel values (maps of a message's JSON are read too).
    Q_PROPERTY(QVariantList messages READ messages WRITE setMessages NOTIFY messagesChanged)
    // CloudFileModel values or maps of them.
    Q_PROPERTY(QVariantList cloudFiles READ cloudFiles WRITE setCloudFiles NOTIFY cloudFilesChanged)
    Q_PROPERTY(int initialIndex READ initialIndex WRITE setInitialIndex NOTIFY initialIndexChanged)
    Q_PROPERTY(QString currentUserId READ currentUserId WRITE setCurrentUserId NOTIFY currentUserIdChanged)
    // Megabytes; null or undefined when the host has none.
    Q_PROPERTY(QVariant cacheThreshold READ cacheThreshold WRITE setCacheThreshold NOTIFY cacheThresholdChanged)
    // The page is the main window's floating layer (not its own window).
    Q_PROPERTY(bool floatingMode READ floatingMode WRITE setFloatingMode NOTIFY floatingModeChanged)
    Q_PROPERTY(bool showCloseButton READ showCloseButton WRITE setShowCloseButton NOTIFY showCloseButtonChanged)

    Q_PROPERTY(MediaPreviewItemModel *items READ items CONSTANT)
    // The gallery started over cloud files.
    Q_PROPERTY(bool isCloud READ isCloud NOTIFY startedChanged)
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
    Q_PROPERTY(int count READ count NOTIFY startedChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    // "3/12" on the third of twelve; "1/0" with nothing to show.
    Q_PROPERTY(QString counterText READ counterText NOTIFY currentIndexChanged)
    Q_PROPERTY(bool showControls READ showControls NOTIFY showControlsChanged)
    // The load of the current item has ended, well or not.
    Q_PROPERTY(bool mediaReady READ mediaReady NOTIFY mediaReadyChanged)
    // The current item's content type; "file" when it has none or there is no item.
    Q_PROPERTY(QString currentType READ currentType NOTIFY currentIndexChanged)
    // The icon name of the current item's kind.
    Q_PROPERTY(QString currentMediaIcon READ currentMediaIcon NOTIFY currentIndexChanged)
    // The item whose load ended last (the player's, once there is one); -1 before any.
    Q_PROPERTY(int loadedIndex READ loadedIndex NOTIFY loadedIndexChanged)
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(bool isMediumStage READ isMediumStage NOTIFY stageChanged)
    // The floating stages' places over the host's area (see setScreen).
    Q_PROPERTY(QRectF mediumRect READ mediumRect NOTIFY stageGeometryChanged)
    Q_PROPERTY(QRectF bubbleRect READ bubbleRect NOTIFY stageGeometryChanged)
    Q_PROPERTY(bool bubbleDockedLeft READ bubbleDockedLeft NOTIFY stageGeometryChanged)
    Q_PROPERTY(bool bubbleDragging READ bubbleDragging NOTIFY stageGeometryChanged)

    // The player's side, for the video and music views.
    Q_PROPERTY(MpvPlayer *videoController READ videoController NOTIFY playerChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playbackChanged)
    // Milliseconds.
    Q_PROPERTY(qint64 position READ position NOTIFY playbackChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY playbackChanged)
    // The current item's local file; empty when it has none.
    Q_PROPERTY(QString localPath READ localPath NOTIFY localPathChanged)
    // The system picture-in-picture action can be offered now.
    Q_PROPERTY(bool canEnterSystemPip READ canEnterSystemPip NOTIFY playerChanged)

    // How far the page has slid down, in logical pixels (never below 0).
    Q_PROPERTY(qreal slideOffset READ slideOffset WRITE setSlideOffset NOTIFY slideOffsetChanged)
    Q_PROPERTY(bool sliding READ sliding NOTIFY slidingChanged)

    // The popup the page draws over itself: "" for none, "actions" for the
    // file action sheet, "detail" for the file's detail dialog. One at a time.
    Q_PROPERTY(QString localPopup READ localPopup NOTIFY localPopupChanged)
    // The detail dialog's texts for the current item: "title", "type",
    // "size", "created" and "modified"; empty with nothing to show.
    Q_PROPERTY(QVariantMap fileDetail READ fileDetail NOTIFY localPopupChanged)

    Q_PROPERTY(int pageAnimationDuration READ pageAnimationDuration NOTIFY timingsChanged)
    Q_PROPERTY(int slideSpringBackDuration READ slideSpringBackDuration NOTIFY timingsChanged)

public:
    enum Stage { Fullscreen, Medium, Bubble };
    Q_ENUM(Stage)

    // Files up to this many megabytes (of 1 048 576 bytes) are cached before
    // they play; larger ones stream. The host's setting may replace it.
    static constexpr qint64 kDefaultCacheThresholdMb = 100;
    // Music starts by itself this long after its player opened it.
    static constexpr std::chrono::milliseconds kMusicAutoplayDelay{100};

    // A slide that ends further down than this closes the gallery.
    static constexpr qreal kSlideCloseDistance = 150;
    // Below both (a small preview window) there is no room for the controls bar.
    static constexpr qreal kControlsMinimumWidth = 420;
    static constexpr qreal kControlsMinimumHeight = 300;

    explicit MediaPreviewController(QObject *parent = nullptr);
    ~MediaPreviewController() override;

    void setTimings(const MediaPreviewTimings &timings);
    // Where the gallery finds server addresses and the file cache: the
    // process instances unless set (before start()).
    void setServices(ApiService *api, FileManager *files);
    // For galleries made by QML in tests: the services and the players'
    // audio output of every controller made from now on; nulls and empty undo.
    static void setDefaultsForTesting(ApiService *api, FileManager *files, QByteArray audioOutput);
    // libmpv's audio output for the players ("null" in tests).
    void setPlayerAudioOutput(QByteArray audioOutput) { m_audioOutput = std::move(audioOutput); }
    // The clock of the position throttle of players made from now on.
    void setThrottleTimerFactory(std::function<std::unique_ptr<StreamThrottleTimer>()> factory);
    // What the gallery asks of the system's picture-in-picture window. A call
    // left empty is SystemPip's own; set before start().
    struct SystemPipCalls
    {
        std::function<QCoro::Task<bool>()> checkSupport;
        std::function<QCoro::Task<bool>(bool isPlaying, QString source, double aspectRatio)> enter;
        std::function<QCoro::Task<>(bool isPlaying)> updatePlayState;
    };
    void setSystemPipCalls(SystemPipCalls calls) { m_systemPipCalls = std::move(calls); }
    const MediaPreviewTimings &timings() const { return m_timings; }

    QString source() const { return m_sourceInput; }
    void setSource(const QString &source);
    QVariantList messages() const { return m_messagesInput; }
    void setMessages(const QVariantList &messages);
    QVariantList cloudFiles() const { return m_cloudFilesInput; }
    void setCloudFiles(const QVariantList &files);
    int initialIndex() const { return m_initialIndex; }
    void setInitialIndex(int index);
    QString currentUserId() const { return m_currentUserId; }
    void setCurrentUserId(const QString &userId);
    QVariant cacheThreshold() const { return m_cacheThreshold; }
    void setCacheThreshold(const QVariant &megabytes);
    bool floatingMode() const { return m_floatingMode; }
    void setFloatingMode(bool floating);
    bool showCloseButton() const { return m_showCloseButton; }
    void setShowCloseButton(bool show);

    MediaPreviewItemModel *items() const { return m_items; }
    bool started() const { return m_started; }
    bool isCloud() const { return m_started && m_source == QLatin1StringView("cloud"); }
    bool disposed() const { return m_disposed; }
    int count() const;
    int currentIndex() const { return m_currentIndex; }
    QString counterText() const;
    bool showControls() const { return m_showControls; }
    bool mediaReady() const { return m_mediaReady; }
    QString currentType() const;
    QString currentMediaIcon() const;
    Stage stage() const { return m_stage; }
    bool isMediumStage() const { return m_floatingMode && m_stage == Medium; }
    MpvPlayer *videoController() const;
    // The player of the current video, voice or music item; none otherwise.
    MpvPlayer *player() const;
    QString playerUrl() const { return m_playerUrl; }
    bool canEnterSystemPip() const;
    // The video's width over its height; 16:9 while unknown.
    double videoAspectRatio() const;
    bool isPlaying() const { return m_isPlaying; }
    qint64 position() const { return m_positionMs; }
    qint64 duration() const { return m_durationMs; }
    QString localPath() const { return m_localPath; }
    qreal slideOffset() const { return m_slideOffset; }
    void setSlideOffset(qreal offset);
    bool sliding() const { return m_sliding; }
    int pageAnimationDuration() const { return int(m_timings.pageAnimation.count()); }
    int slideSpringBackDuration() const { return int(m_timings.slideSpringBack.count()); }
    int loadedIndex() const { return m_loadedIndex; }
    bool isSettling() const { return m_settleTimer.isActive(); }

    QRectF mediumRect() const;
    QRectF bubbleRect() const;
    bool bubbleDockedLeft() const { return m_bubbleDockedLeft; }
    bool bubbleDragging() const { return m_bubbleDragging; }
    QPointF mediumOffset() const { return m_mediumOffset; }
    std::optional<QPointF> bubblePosition() const { return m_bubblePosition; }
    // The system's padding around the host's area; none on the desktop.
    void setInsets(QMarginsF insets);

    // Takes the source, the lists and the first index (clamped into the
    // list), subscribes to the system picture-in-picture bridge and loads the
    // first item at once. Runs once; later calls do nothing.
    Q_INVOKABLE void start();
    // The page is taken down: the pending load, the settle timer and the
    // subscriptions stop. Also run by the destructor.
    Q_INVOKABLE void dispose();

    // Whether an area of `width` × `height` is too small for the controls
    // bar: both bounded, narrower than 420 and lower than 300.
    Q_INVOKABLE static bool isTooSmallForControls(qreal width, qreal height);

    // The pager shows `index` now; its media load once it stays there for
    // the settle delay.
    Q_INVOKABLE void onPageChanged(int index);
    Q_INVOKABLE void toggleControls(bool visible);
    // A tap on an image or file page: the controls show or hide.
    Q_INVOKABLE void handleTap();
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void goToNext();
    Q_INVOKABLE void goToPrevious();
    // A key went down (`autoRepeat`: it is held). Whether the gallery took it.
    Q_INVOKABLE bool handleKeyPress(int key, bool autoRepeat);
    // Down, space or Escape.
    Q_INVOKABLE void handleDismissIntent();
    Q_INVOKABLE void handleClose();
    // The "更多" button: the action sheet, in place of any other popup.
    Q_INVOKABLE void showFileActionMenu();
    // The current item's details; nothing when the gallery has no item.
    Q_INVOKABLE void showFileDetail();
    Q_INVOKABLE void hideLocalPopup();
    // Saves the current item where the user picks, through the save service
    // (which reports the outcome over `context`); an item of a kind that
    // cannot be saved, or no item, does nothing.
    Q_INVOKABLE void handleSave(QQuickItem *context);
    QString localPopup() const { return m_localPopup; }
    QVariantMap fileDetail() const;
    // The save service of controllers made from now on; null: the process's.
    static void setSaveServiceForTesting(MediaSaveService *service);

    // The detail dialog's date: "2024-03-05 09:07" in the date's own time
    // zone, the year unpadded.
    static QString detailDateText(const QDateTime &time);
    // The video and music views' sliders ended a drag at `milliseconds`.
    Q_INVOKABLE void seek(qint64 milliseconds);
    // The "系统画中画" action.
    Q_INVOKABLE void enterSystemPip();

    // Cache or stream: the cached copy of a file of `fileSize` bytes (none
    // when unknown) at `url`, downloaded first when it is not cached yet;
    // none when it is larger than `cacheThresholdMb` (100 when none), when
    // the download fails, or when it turns out larger than that threshold on
    // the way (its partial file is dropped then). None means: stream it.
    QCoro::Task<std::optional<QString>> getCachedOrDownloadMedia(QString fileName, std::optional<qint64> fileSize,
                                                                 QString type, QString url,
                                                                 std::optional<qint64> cacheThresholdMb = {});
    static CacheFileType mapMediaTypeToCacheType(const QString &type);

    // The host's area the floating stages are placed in.
    Q_INVOKABLE void setScreen(qreal width, qreal height);
    // The stage changes; the pager is put back on the current item after the
    // next frame, since it is rebuilt at another size.
    Q_INVOKABLE void changeStage(MediaPreviewController::Stage stage);
    // The medium window, always at its home place.
    Q_INVOKABLE void enterMediumStage();
    Q_INVOKABLE void enterFullscreenStage();
    // Down to the bubble, docked at the right edge at its last height.
    Q_INVOKABLE void collapseToBubble();
    // A drag on the medium window by (dx, dy) since the last one.
    Q_INVOKABLE void dragMediumBy(qreal dx, qreal dy);
    // A drag of the bubble starts with the pointer at (x, y), goes on by
    // (dx, dy) and ends (or is cancelled) with the bubble docking at the
    // nearer side.
    Q_INVOKABLE void startBubbleDrag(qreal x, qreal y);
    Q_INVOKABLE void dragBubbleBy(qreal dx, qreal dy);
    Q_INVOKABLE void snapBubbleToEdge();

    // Slide-to-dismiss: the page follows a drag downwards by `dy`.
    Q_INVOKABLE void slideBy(qreal dy);
    // The drag ended: beyond the close distance the gallery closes; the page
    // springs back in every case.
    Q_INVOKABLE void endSlide();

signals:
    void sourceChanged();
    void messagesChanged();
    void cloudFilesChanged();
    void initialIndexChanged();
    void currentUserIdChanged();
    void cacheThresholdChanged();
    void floatingModeChanged();
    void showCloseButtonChanged();
    void startedChanged();
    void currentIndexChanged();
    void showControlsChanged();
    void mediaReadyChanged();
    void loadedIndexChanged();
    void stageChanged();
    void playerChanged();
    void playbackChanged();
    void localPathChanged();
    void slideOffsetChanged();
    void slidingChanged();
    void timingsChanged();
    void stageGeometryChanged();

    // The host should take the gallery down.
    void closeRequested();
    // The pager should animate to `index` (the arrow keys).
    void pageAnimationRequested(int index);
    // The slide ended: the page goes back to rest.
    void springBackRequested();
    // The gallery's keyboard focus should come back (after a tap).
    void focusRequested();
    void localPopupChanged();
    // After the next frame the pager should show currentIndex again, without animation.
    void pagerSyncRequested();

private:
    // Loads the current item; each newer load makes the older ones stop after their waits.
    QCoro::Task<> initializeMedia();
    QCoro::Task<> initializeMessageMedia(quint64 generation);
    QCoro::Task<> initializeCloudMedia(quint64 generation);
    // The play URL and the local file of a chat item.
    QCoro::Task<std::pair<QString, std::optional<QString>>> getMediaUrlAndPath(bool own, MessageModel message,
                                                                               QString path, QString type, QString url);
    // Makes, opens and follows the player of the current item (`type`,
    // loaded by load `generation`); errors are logged under `errorPrefix`.
    void setUpPlayer(const QString &playerUrl, const QString &type, quint64 generation, const QString &errorPrefix);
    // Whether load `generation` still owns the page.
    bool loadIsCurrent(quint64 generation) const { return !m_disposed && generation == m_loadGeneration; }
    void cleanupPlayer();
    void resetPlayback();
    void setLocalPath(const QString &path);
    void markLoaded(int index);
    void onPlaybackChanged(bool playing);
    void syncSystemPipPlayState(bool playing);
    QCoro::Task<> detectSystemPipSupport();
    QCoro::Task<> enterSystemPipTask();
    ApiService &api() const;
    FileManager &files() const;
    void onSettleTimer();
    void setMediaReady(bool ready);
    void setShowControls(bool show);
    void syncPageStates();
    void onSystemPipEvent(const SystemPipEvent &event);
    void onSystemPipToggle();
    void setLocalPopup(const QString &popup);
    QCoro::Task<> saveCurrentItem(QPointer<QQuickItem> context);
    MediaSaveService &saveService() const;

    MediaPreviewTimings m_timings;

    QString m_sourceInput = QStringLiteral("message");
    QVariantList m_messagesInput;
    QVariantList m_cloudFilesInput;
    int m_initialIndex = 0;
    QString m_currentUserId;
    QVariant m_cacheThreshold;
    bool m_floatingMode = false;
    bool m_showCloseButton = false;

    MediaPreviewItemModel *m_items;
    QString m_source = QStringLiteral("message");
    QList<MessageModel> m_messages;
    QList<CloudFileModel> m_cloudFiles;
    int m_currentIndex = 0;
    bool m_showControls = true;
    bool m_mediaReady = false;
    bool m_disposed = false;
    bool m_started = false;
    Stage m_stage = Fullscreen;
    bool m_inSystemPip = false;
    bool m_enteringSystemPip = false;
    std::optional<Stage> m_stageBeforeSystemPip;

    QSizeF m_screen;
    QMarginsF m_insets;
    QPointF m_mediumOffset;
    // The bubble's centre; none until it is first dragged or snapped.
    std::optional<QPointF> m_bubblePosition;
    bool m_bubbleDockedLeft = false;
    bool m_bubbleDragging = false;

    ApiService *m_api = nullptr;
    FileManager *m_files = nullptr;
    QByteArray m_audioOutput;
    std::function<std::unique_ptr<StreamThrottleTimer>()> m_throttleTimerFactory;
    QPointer<MpvPlayer> m_player;
    std::unique_ptr<StreamThrottle<qint64>> m_positionThrottle;
    QString m_playerUrl;
    bool m_systemPipSupported = false;
    SystemPipCalls m_systemPipCalls;
    QPointer<MpvPlayer> m_videoController;
    bool m_isPlaying = false;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
    QString m_localPath;

    QString m_localPopup;
    MediaSaveService *m_saveService = nullptr;
    static inline MediaSaveService *s_saveServiceForTesting = nullptr;

    qreal m_slideOffset = 0;
    bool m_sliding = false;

    QTimer m_settleTimer;
    int m_settleIndex = -1;
    // Moves with every load and at disposal: a load that finds it moved
    // after a wait belongs to an item that is no longer current.
    quint64 m_loadGeneration = 0;
    int m_loadedIndex = -1;
    QList<QMetaObject::Connection> m_pipConnections;
};
