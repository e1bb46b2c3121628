#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <QtGlobal>

class QWebFrame;
class QWebPage;

// Tells which page's code the window's thread is running, from another
// thread: the web engine says nothing of it, and one timer of the engine runs
// the scripts of every page. Each document of a page leaves its marks: the
// engine's objects of that document (its window, its frame) that stand on
// the thread's stack whenever its code runs. They are read off the stack of
// a script the program runs in the document as it begins (calibrate), and
// kept where no other page has them. sample() interrupts the window's thread
// with a signal, looks for the marks in its registers and on its stack and
// names the innermost page with two of them, else the one with the most.
class PageSampler
{
public:
    // Made on the window's thread, before the first page.
    static PageSampler& instance();

    // Window's thread. Called as each frame of a page gets a new document
    // (its window object was cleared), before any of its scripts ran.
    void calibrate(QWebFrame* frame, quint64 page);
    void forgetPage(quint64 page);
    // To be called from a page's console message: true when it was the
    // calibration's own, which the page keeps to itself.
    bool noteCalibrationStack();

    // Any other thread, one at a time: the page whose code the window's
    // thread runs now; 0 where its marks do not tell.
    quint64 sample();

private:
    struct Frame
    {
        QPointer<QWebFrame> frame;
        quint64 page = 0;
        QSet<quintptr> words;
    };

    PageSampler();
    QSet<quintptr> stackWordsOfAScript(QWebFrame* frame);
    QSet<quintptr> objectWords(quintptr bottom, quintptr top) const;
    void forgetGoneFrames();
    void publish();

    QHash<const QWebFrame*, Frame> m_frames;
    // Words every document has: they tell no page apart.
    QSet<quintptr> m_common;
    quintptr m_stackBottom = 0;
    quintptr m_stackTop = 0;
    // While a calibration script runs: where the stack stood before it.
    quintptr m_calibrationTop = 0;
    QSet<quintptr>* m_calibrationWords = nullptr;
};
