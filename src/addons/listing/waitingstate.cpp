/*
 * Puts a busy overlay over a host widget. startWaiting fades the host through an opacity effect
 * and shows a label playing the movie across it. stopWaiting undoes both, and fitToHost follows
 * resizes. The m_active flag turns repeated start or stop calls into no-ops.
 */
#include "listing/waitingstate.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMovie>
#include <QWidget>

WaitingState::WaitingState(QWidget* host, const QString& movieFile, double opacity)
    : m_host(host)
    , m_label(new QLabel(host))
    , m_movie(new QMovie(movieFile))
    , m_movieFile(movieFile)
    , m_opacity(opacity)
{
    m_label->setObjectName(QStringLiteral("waitingOverlay"));
    // The label stays hidden until startWaiting gives it the host's size.
    m_label->hide();
}

WaitingState::~WaitingState()
{
    delete m_label;
    delete m_movie;
}

void WaitingState::startWaiting()
{
    if (m_active) {
        return;
    }
    m_active = true;
    auto* effect = new QGraphicsOpacityEffect(m_host);
    effect->setOpacity(m_opacity);
    m_host->setGraphicsEffect(effect);
    m_label->setGeometry(0, 0, m_host->width(), m_host->height());
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setAttribute(Qt::WA_TranslucentBackground);
    m_label->show();
    // Raising the label puts it above the host's other children, so it takes the pointer.
    m_label->raise();
    m_label->setMovie(m_movie);
    m_movie->start();
}

void WaitingState::stopWaiting()
{
    if (!m_active) {
        return;
    }
    m_active = false;
    m_host->setGraphicsEffect(nullptr); // deletes the effect
    m_label->setGeometry(QRect());
    m_label->hide();
    m_movie->stop();
}

void WaitingState::fitToHost()
{
    if (m_active) {
        m_label->setGeometry(0, 0, m_host->width(), m_host->height());
    }
}
