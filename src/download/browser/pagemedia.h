#pragma once

#include <QString>

class QWebFrame;

// The scripted browser's pages play no audio or video. The web engine plays
// them with GStreamer, whose plug-ins open what a page names (local files,
// FIFOs and descriptors on the window's thread, rtsp and udp ports)
// without the pages' network, and nothing in a download needs them. So the
// engine's GStreamer is started here, as the application starts, with its
// plug-in registry off: it loads no plug-in, the engine finds no player, and
// pages get neither media elements (<audio> and <video> stay unknown
// elements) nor `Audio`. The environment is given back as it was, so that
// programs Fennow starts keep their media.
class PageMedia
{
public:
    // Whether frame's document holds <audio> or <video> elements.
    static bool holdsMedia(QWebFrame* frame);
    // The line for the log when a page of host holds them.
    static QString notPlayed(const QString& host);
};
