#pragma once

#include <QString>

class QLabel;
class QMovie;
class QWidget;

// The busy overlay: the host drawn faded, an animation over it that also
// takes the pointer input, so nothing under it can be clicked.
class WaitingState
{
public:
    WaitingState(QWidget* host, const QString& movieFile, double opacity);
    ~WaitingState();
    WaitingState(const WaitingState&) = delete;
    WaitingState& operator=(const WaitingState&) = delete;

    void startWaiting();
    void stopWaiting();
    // Keeps the overlay over the whole host after a resize.
    void fitToHost();
    bool isWaiting() const { return m_active; }

private:
    QWidget* m_host;
    QLabel* m_label;
    QMovie* m_movie;
    QString m_movieFile;
    double m_opacity;
    bool m_active = false;
};
