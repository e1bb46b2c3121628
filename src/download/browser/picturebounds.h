#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include "network/linelog.h"

class QUrl;
class QWebFrame;
class QWebPage;

// What the pictures and canvases of one page of the scripted browser may
// take. The engine decodes a picture whole, on the window's thread, when it
// is first drawn (on screen, or into a canvas by a script), and a canvas
// holds all its pixels: a 48 KB PNG can stand for 20000 x 20000 pixels,
// gigabytes and most of a minute. So:
// - a picture that would decode to more than kMaxPicturePixels, or take the
//   pictures of the page's document together past kMaxDocumentPicturePixels,
//   is not decoded and stays a broken picture, as browsers on small devices
//   treat such pictures; it is judged from its answer's first bytes
//   (PictureReply) before anything decodes it;
// - a canvas of more than kMaxCanvasPixels is refused: a script put into
//   every document of the page before the page's own gives no context for
//   it and draws nothing into it or out of it, and no script draws a picture
//   past the bound into a canvas, wherever the picture came from (a data:
//   address, which the engine reads without the network, included). WebGL,
//   whose canvases take their pixels as they are sized, is off. A document
//   the engine runs no script in (a frame sandboxed without scripts) cannot
//   be given that script.
// Each refusal is a line in the job's log. GUI thread only.
class PictureBounds : public QObject
{
    Q_OBJECT

public:
    // A 12 MP photo; decoding and drawing one at the bound takes about half
    // a second here, the pictures of a document at their bound under one.
    static constexpr qint64 kMaxPicturePixels = qint64(4096) * 3072;
    static constexpr qint64 kMaxDocumentPicturePixels = 2 * kMaxPicturePixels;
    // The engine's own bound on small devices.
    static constexpr qint64 kMaxCanvasPixels = qint64(4096) * 4096;

    // Holds page to the bounds from now on; the lines go to log.
    static void guard(QWebPage* page, download::LineLog log);
    // The bounds page is held to; null for a page held to none.
    static PictureBounds* of(const QWebPage* page);
    // A picture of kMaxPicturePixels at most: whether it may be decoded for
    // the document the page holds now (it then counts towards its bound);
    // a line in the log when not.
    bool admit(qint64 width, qint64 height, const QUrl& url);

    // The guard script's one way out.
    Q_INVOKABLE void refused(const QString& what, double width, double height);

private:
    PictureBounds(QWebPage* page, download::LineLog log);
    void watchFrame(QWebFrame* frame);
    void documentCleared(QWebFrame* frame);

    QWebPage* m_page;
    download::LineLog m_log;
    qint64 m_documentPixels = 0;
};
