#pragma once

#include "core/models/mfile.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class OpenFileDialog;

// The desktop's file dialogs for attachments, the cloud drive and forms: the
// chosen files as MFile records with their sizes read from disk. The open
// dialog always lets several files be chosen; the single pickers keep the
// first. A cancelled dialog gives none or an empty list, as does a failure,
// which is logged; nothing here throws.
class FilePickerService
{
public:
    // The process instance, over the desktop's own dialogs.
    static FilePickerService &instance();

    explicit FilePickerService(std::shared_ptr<OpenFileDialog> dialog);
    ~FilePickerService();

    // Any file.
    QCoro::Task<std::optional<MFile>> pickFile();
    QCoro::Task<std::optional<MFile>> pickImage();
    // A picture from disk: the desktop has no camera capture.
    QCoro::Task<std::optional<MFile>> takePhoto();
    // .mp3, .m4a, .wav, .aac, .ogg and .flac files.
    QCoro::Task<std::optional<MFile>> pickMusic();
    // Any files.
    QCoro::Task<QList<MFile>> pickMultiFiles();
    QCoro::Task<QList<MFile>> pickMultiImages();
    QCoro::Task<QList<MFile>> pickMultiVideos();
    // The chosen folder's path.
    QCoro::Task<std::optional<QString>> pickFolder();

private:
    enum class ChosenFiles { first, all };

    QCoro::Task<std::optional<MFile>> pickFirst(QString title, QStringList nameFilters, QString failureText);
    // Only the kept files' sizes are read.
    QCoro::Task<QList<MFile>> pickAll(QString title, QStringList nameFilters, QString failureText,
                                      ChosenFiles kept = ChosenFiles::all);

    std::shared_ptr<OpenFileDialog> m_dialog;
};
