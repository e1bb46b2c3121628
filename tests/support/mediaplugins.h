#pragma once

#include <QString>

namespace testsupport {

// The usual desktop plug-ins of the media library the web engine plays
// audio and video with, from Debian's packages (fetched with apt-get
// download), unpacked into folder; their folder, for GST_PLUGIN_PATH_1_0,
// or nothing where they cannot be fetched.
QString fetchMediaPlugins(const QString& folder);

// The same, fetched once for the process into a folder that lasts as long
// as it, and named in its GST_PLUGIN_PATH_1_0; false where they cannot be
// fetched. For a test whose pages hold audio or video.
bool mediaPluginsAtHand();

} // namespace testsupport
