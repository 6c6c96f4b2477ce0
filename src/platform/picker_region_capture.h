#pragma once

#include "platform/region_capture.h"

#include <QObject>

#include <memory>

class QQuickWindow;
class SaveFileDialog;

// The client's own region picker, for desktops without a screenshot portal:
// a still picture of the screen the application is on, shown in a frameless
// full-screen window where the user marks a region and chooses to send,
// copy or save it (or cancels: Escape). The region is written as a PNG into
// the process's private temporary folder; "copy" also puts the picture on
// the clipboard, and "save" writes it where the user picks in the save dialog.
class PickerRegionCapture : public QObject, public RegionCapture
{
    Q_OBJECT

public:
    explicit PickerRegionCapture(std::shared_ptr<SaveFileDialog> saveDialog, QObject *parent = nullptr);
    ~PickerRegionCapture() override;

    QCoro::Task<QVariant> captureRegion() override;

signals:
    // The picker window is on screen and waits for the user.
    void pickerShown(QQuickWindow *window);

private:
    std::shared_ptr<SaveFileDialog> m_saveDialog;
};
