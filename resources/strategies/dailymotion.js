// Dailymotion: asks the site's player metadata for the video's qualities and
// takes the best MP4 file. A video offered only as a stream (HLS) or not
// offered at all goes to the user in the page window.
(function () {
    "use strict";

    var SITE = "dailymotion";

    // The site's addresses and data: update these when the site changes.
    var VIDEO_ID_IN_URL = /\/video\/([A-Za-z0-9]+)/;
    var METADATA_PATH = "/player/metadata/video/";
    var FILE_TYPE = "video/mp4";

    var CALLBACK = "fennowDailymotionMetadata";

    // @include lib/bridge.js

    // @include lib/script.js

    // Qualities are keyed by their height ("1080", "720", ... and "auto").
    function bestFile(qualities) {
        var best = null;
        var bestHeight = -1;
        for (var key in qualities) {
            if (!qualities.hasOwnProperty(key)) {
                continue;
            }
            var height = parseInt(key, 10);
            var entries = qualities[key] || [];
            for (var i = 0; i < entries.length; ++i) {
                if (entries[i].type === FILE_TYPE && entries[i].url
                    && (isNaN(height) ? 0 : height) > bestHeight) {
                    best = entries[i];
                    bestHeight = isNaN(height) ? 0 : height;
                }
            }
        }
        return best;
    }

    window[CALLBACK] = guarded(function (ok, text) {
        if (ok !== 1) {
            show("the metadata request failed (" + text + ")");
            return;
        }
        var meta = JSON.parse(text);
        if (meta.error) {
            fail("Video unavailable" + (meta.error.title ? ": " + meta.error.title : ""));
            return;
        }
        var file = bestFile(meta.qualities || {});
        if (!file) {
            show("no downloadable file");
            return;
        }
        bridge.SetFileName(safeName(meta.title || "video") + ".mp4");
        bridge.StartDownload(file.url, false);
    });

    function run() {
        var id = VIDEO_ID_IN_URL.exec(bridge.getUrl()) || VIDEO_ID_IN_URL.exec(location.pathname);
        if (!id) {
            show("not a video page");
            return;
        }
        // The script runs again after every load; one question per page.
        if (window.fennowAsked) {
            return;
        }
        window.fennowAsked = true;
        log("asking for the metadata of " + id[1]);
        bridge.HttpSend(location.protocol + "//" + location.host + METADATA_PATH + id[1], CALLBACK);
    }

    guarded(run)();
})();
