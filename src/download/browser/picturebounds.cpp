/*
 * Keeps the pictures and canvases of one page within pixel bounds, through one PictureBounds
 * object that is a direct child of the page, made by guard and found by of. Each frame's
 * javaScriptWindowObjectCleared runs documentCleared, which hands this object to the new document
 * under the channel name and runs the guard script before the page's own scripts. The script wraps
 * the 2D context's and the canvas element's methods so that an oversized canvas, source picture or
 * pixel area gives nothing back, and it reports each kind of refusal once per document through
 * refused, which writes a log line. Separately, admit keeps a running pixel total for the page's
 * current main document.
 */
#include "picturebounds.h"

#include <QPointer>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>

#include "utilities/utilities.h"

namespace {

// Where the guard script finds its way out; it takes it away before any
// script of the page runs.
const char kChannel[] = "fennowPictureBounds";

// Put into every document before the page's own scripts, which cannot undo
// it: the functions it replaces can neither be replaced again nor removed,
// and it keeps what it uses. It refuses, as the engine does a canvas past its
// own bound (no context, nothing drawn), every use of a canvas past the
// bound and every drawing of a picture past the bound; the context of a
// canvas that only styles draw (-webkit-canvas) does not hand out that
// canvas, so it cannot be made larger afterwards.
const char kGuardScript[] = R"js(
(function (report, maxCanvas, maxPicture) {
    'use strict';
    var apply = Reflect.apply;
    var define = Object.defineProperty;
    var describe = Object.getOwnPropertyDescriptor;
    var protoOf = Object.getPrototypeOf;
    var namesOf = Object.getOwnPropertyNames;
    var abs = Math.abs;
    var tell = report.refused;
    var told = Object.create(null);
    function refuse(what, width, height) {
        if (!told[what]) {
            told[what] = true;
            apply(tell, report, [what, width, height]);
        }
        return true;
    }
    function find(proto, name) {
        for (var owner = proto; owner; owner = protoOf(owner)) {
            var found = describe(owner, name);
            if (found) {
                return {owner: owner, descriptor: found};
            }
        }
        return null;
    }
    function seal(owner, name, descriptor) {
        descriptor.configurable = false;
        if ('value' in descriptor) {
            descriptor.writable = false;
        }
        define(owner, name, descriptor);
    }
    var canvasWidth = find(HTMLCanvasElement.prototype, 'width').descriptor.get;
    var canvasHeight = find(HTMLCanvasElement.prototype, 'height').descriptor.get;
    var pictureWidth = find(HTMLImageElement.prototype, 'naturalWidth').descriptor.get;
    var pictureHeight = find(HTMLImageElement.prototype, 'naturalHeight').descriptor.get;
    var contextCanvas = find(CanvasRenderingContext2D.prototype, 'canvas');
    function pixels(width, height, object) {
        try {
            return [apply(width, object, []), apply(height, object, [])];
        } catch (e) {
            return null;
        }
    }
    function canvasTooLarge(canvas) {
        var size = pixels(canvasWidth, canvasHeight, canvas);
        return size !== null && size[0] * size[1] > maxCanvas && refuse('canvas', size[0], size[1]);
    }
    function sourceTooLarge(source) {
        var size = pixels(pictureWidth, pictureHeight, source);
        return canvasTooLarge(source) ||
            (size !== null && size[0] * size[1] > maxPicture && refuse('picture', size[0], size[1]));
    }
    function areaTooLarge(width, height) {
        return abs(width * height) > maxCanvas && refuse('canvas', abs(width), abs(height));
    }
    function drawnCanvas(context) {
        try {
            return apply(contextCanvas.descriptor.get, context, []);
        } catch (e) {
            return null;
        }
    }
    function tooLarge(name, context, args) {
        if (canvasTooLarge(drawnCanvas(context))) {
            return true;
        }
        if (name === 'drawImage' || name === 'drawImageFromRect' || name === 'createPattern') {
            return sourceTooLarge(args[0]);
        }
        if (name === 'getImageData' || name === 'webkitGetImageDataHD') {
            return areaTooLarge(args[2], args[3]);
        }
        return name === 'createImageData' && args.length > 1 && areaTooLarge(args[0], args[1]);
    }
    var context = CanvasRenderingContext2D.prototype;
    namesOf(context).forEach(function (name) {
        var found = describe(context, name);
        if (name === 'constructor' || !found.configurable) {
            return;
        }
        if (typeof found.value === 'function') {
            var method = found.value;
            seal(context, name, {enumerable: found.enumerable, value: function () {
                return tooLarge(name, this, arguments) ? undefined : apply(method, this, arguments);
            }});
        } else if (found.set) {
            var setter = found.set;
            seal(context, name, {enumerable: found.enumerable, get: found.get, set: function (value) {
                if (!tooLarge(name, this, [])) {
                    apply(setter, this, [value]);
                }
            }});
        }
    });
    var canvas = HTMLCanvasElement.prototype;
    namesOf(canvas).forEach(function (name) {
        var found = describe(canvas, name);
        if (name === 'constructor' || !found.configurable || typeof found.value !== 'function') {
            return;
        }
        var method = found.value;
        seal(canvas, name, {enumerable: found.enumerable, value: function () {
            if (canvasTooLarge(this)) {
                return name === 'toDataURL' ? 'data:,' : null;
            }
            return apply(method, this, arguments);
        }});
    });
    var styled = find(Document.prototype, 'getCSSCanvasContext');
    if (styled && typeof WeakSet === 'function') {
        var ofStyles = new WeakSet();
        var has = WeakSet.prototype.has;
        var add = WeakSet.prototype.add;
        var styledContext = styled.descriptor.value;
        seal(styled.owner, 'getCSSCanvasContext', {enumerable: styled.descriptor.enumerable,
            value: function (type, name, width, height) {
                if (areaTooLarge(width, height)) {
                    return null;
                }
                var made = apply(styledContext, this, arguments);
                if (made) {
                    apply(add, ofStyles, [made]);
                }
                return made;
            }});
        seal(contextCanvas.owner, 'canvas', {enumerable: contextCanvas.descriptor.enumerable,
            get: function () {
                return apply(has, ofStyles, [this]) ? null : apply(contextCanvas.descriptor.get, this, []);
            }});
    }
})((function () {
    var channel = window.%1;
    delete window.%1;
    return channel;
})(), %2, %3);
)js";

} // namespace

PictureBounds::PictureBounds(QWebPage* page, download::LineLog log)
    : QObject(page)
    , m_page(page)
    , m_log(std::move(log))
{
    // WebGL is turned off for the page, which leaves only the 2D context that the guard script
    // wraps.
    page->settings()->setAttribute(QWebSettings::WebGLEnabled, false);
    watchFrame(page->mainFrame());
    // The main frame already exists and is watched directly; frames made later are picked up here.
    connect(page, &QWebPage::frameCreated, this, &PictureBounds::watchFrame);
}

void PictureBounds::guard(QWebPage* page, download::LineLog log)
{
    // A second guard of the same page keeps the first object and its log, and the log given here
    // is dropped.
    if (of(page) == nullptr) {
        new PictureBounds(page, std::move(log));
    }
}

PictureBounds* PictureBounds::of(const QWebPage* page)
{
    // Only a direct child counts, and a null page gives null rather than a lookup.
    return page != nullptr ? page->findChild<PictureBounds*>(QString(), Qt::FindDirectChildrenOnly)
                           : nullptr;
}

bool PictureBounds::admit(qint64 width, qint64 height, const QUrl& url)
{
    // The product is taken in 64 bits. For example, 4000 x 3000 adds 12,000,000 to the total.
    const qint64 pixels = width * height;
    // A refused picture adds nothing, so a smaller picture after it may still fit. With the total
    // one pixel below the bound, a 1 x 1 picture is admitted and a 1 x 2 picture is refused.
    if (m_documentPixels + pixels <= kMaxDocumentPicturePixels) {
        m_documentPixels += pixels;
        return true;
    }
    // The bound shown is the whole document's, not a single picture's.
    download::writeLine(m_log, QStringLiteral("PictureBounds: a picture of %1 x %2 pixels is not "
                                              "decoded, the page's pictures would pass %3 "
                                              "pixels: %4")
                                   .arg(width)
                                   .arg(height)
                                   .arg(kMaxDocumentPicturePixels)
                                   .arg(utilities::shownAddress(url)));
    return false;
}

void PictureBounds::refused(const QString& what, double width, double height)
{
    // The script reports only "canvas" or "picture". Any other word is logged as a picture, with
    // the picture bound.
    const bool canvas = what == QLatin1String("canvas");
    // Sizes come from the script as doubles and are printed without decimals. The address is the
    // main frame's, even when the refusal came from a subframe's document.
    download::writeLine(m_log,
                        QStringLiteral("PictureBounds: a %1 of %2 x %3 pixels is refused, more "
                                       "than %4: %5")
                            .arg(canvas ? QStringLiteral("canvas") : QStringLiteral("picture"))
                            .arg(width, 0, 'f', 0)
                            .arg(height, 0, 'f', 0)
                            .arg(canvas ? kMaxCanvasPixels : kMaxPicturePixels)
                            .arg(utilities::shownAddress(m_page->mainFrame()->url())));
}

void PictureBounds::watchFrame(QWebFrame* frame)
{
    // The guarded pointer lets the slot skip a frame that has already gone by the time its
    // document is cleared.
    QPointer<QWebFrame> watched(frame);
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, [this, watched] {
        if (!watched.isNull()) {
            documentCleared(watched.data());
        }
    });
}

// Before any script of the new document runs.
void PictureBounds::documentCleared(QWebFrame* frame)
{
    // Only a new main document restarts the count. A subframe's new document adds its pictures to
    // the same running total as the main document.
    if (frame == m_page->mainFrame()) {
        m_documentPixels = 0;
    }
    // The script is built once and shared by every page. QString::arg replaces every occurrence of
    // the lowest marker, so both uses of %1 get the channel name, then %2 gets the canvas bound
    // and %3 the picture bound.
    static const QString script = QString::fromLatin1(kGuardScript)
                                      .arg(QLatin1String(kChannel))
                                      .arg(kMaxCanvasPixels)
                                      .arg(kMaxPicturePixels);
    // The object must be in place before the script runs, because the script reads window's
    // channel property once, keeps it as its report target and deletes the property, so the page's
    // scripts never see it.
    frame->addToJavaScriptWindowObject(QLatin1String(kChannel), this);
    // Its calls to report.refused come back to refused on this object.
    frame->evaluateJavaScript(script);
}
