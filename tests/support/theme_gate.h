#pragma once

#include "shared/utils/window_color_service.h"

#include <QObject>

// The theme's window-colour step, which ends both its start and every
// application of the user's settings: the first `passing` calls go through,
// later ones wait until open() is called.
class ThemeGate : public QObject, public WindowColorService
{
    Q_OBJECT
public:
    explicit ThemeGate(int passing = 0);

    QCoro::Task<bool> setWindowBackgroundColor(QColor color) override;
    void open();
    int calls() const { return m_calls; }
    int waiting() const { return m_waiting; }

signals:
    void opened();

private:
    int m_passing;
    int m_calls = 0;
    int m_waiting = 0;
    bool m_open = false;
};
