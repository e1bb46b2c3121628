#include "pagemedia.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDebug>
#include <QWebElementCollection>
#include <QWebFrame>

namespace {

// The engine's GStreamer, loaded with it; an engine without it plays no
// media at all.
const char kMediaLibrary[] = "libgstreamer-1.0.so.0";
// "yes" keeps GStreamer from reading, scanning or writing a plug-in
// registry: it starts with no plug-in.
const char kRegistryOff[] = "GST_REGISTRY_DISABLE";

using IsInitialized = int (*)();
using InitCheck = int (*)(int* argc, char*** argv, void** error);

// Before the engine starts GStreamer itself (with its first page), which it
// leaves alone once started.
void startMediaLibraryWithoutPlugins()
{
    void* library = dlopen(kMediaLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return;
    }
    const auto isInitialized =
        reinterpret_cast<IsInitialized>(dlsym(library, "gst_is_initialized"));
    const auto initCheck = reinterpret_cast<InitCheck>(dlsym(library, "gst_init_check"));
    if (isInitialized == nullptr || initCheck == nullptr || isInitialized() != 0) {
        qWarning("PageMedia: GStreamer could not be started without its plug-ins; pages may "
                 "play audio and video");
        dlclose(library);
        return;
    }
    const bool wasSet = qEnvironmentVariableIsSet(kRegistryOff);
    const QByteArray was = qgetenv(kRegistryOff);
    qputenv(kRegistryOff, "yes");
    if (initCheck(nullptr, nullptr, nullptr) == 0) {
        // Left set: the engine's own start would read it again.
        qWarning("PageMedia: GStreamer did not start; the web engine plays no media");
    } else if (wasSet) {
        qputenv(kRegistryOff, was);
    } else {
        qunsetenv(kRegistryOff);
    }
    dlclose(library);
}
Q_COREAPP_STARTUP_FUNCTION(startMediaLibraryWithoutPlugins)

} // namespace

bool PageMedia::holdsMedia(QWebFrame* frame)
{
    return frame != nullptr && frame->findAllElements(QStringLiteral("audio, video")).count() > 0;
}

QString PageMedia::notPlayed(const QString& host)
{
    return QStringLiteral("PageMedia: a page of %1 holds audio or video, which the scripted "
                          "browser does not play")
        .arg(host);
}
