// YouTube: takes the best stream with sound and picture from the watch
// page's player data. Ciphered streams, sign-in and age checks are left to
// the user in the page window.
(function () {
    "use strict";

    var SITE = "youtube";

    // The site's markup: update these when the site changes.
    var PLAYER_RESPONSE_VAR = "ytInitialPlayerResponse";
    var PLAYER_RESPONSE_IN_PAGE = /ytInitialPlayerResponse\s*=\s*(\{.+?\})\s*;\s*(?:var\s|<\/script>)/;
    var PREFERRED_TYPE = "video/mp4";
    var UNAVAILABLE_STATUS = "ERROR";

    // @include lib/bridge.js

    // @include lib/script.js

    function playerResponse() {
        var data = window[PLAYER_RESPONSE_VAR];
        if (data && typeof data === "object") {
            return data;
        }
        var found = PLAYER_RESPONSE_IN_PAGE.exec(document.documentElement.innerHTML);
        return found ? JSON.parse(found[1]) : null;
    }

    // The tallest stream of the preferred type, else the tallest of any type;
    // only streams that carry their address in the clear.
    function bestFormat(formats) {
        var best = null;
        for (var i = 0; i < formats.length; ++i) {
            var f = formats[i];
            if (!f.url) {
                continue;
            }
            var preferred = String(f.mimeType || "").indexOf(PREFERRED_TYPE) === 0;
            var bestPreferred = best && String(best.mimeType || "").indexOf(PREFERRED_TYPE) === 0;
            if (!best || (preferred && !bestPreferred)
                || (preferred === bestPreferred && (f.height || 0) > (best.height || 0))) {
                best = f;
            }
        }
        return best;
    }

    function extension(mimeType) {
        var sub = /^video\/([a-z0-9]+)/i.exec(mimeType || "");
        return sub ? sub[1].toLowerCase() : "mp4";
    }

    function run() {
        if (!document.body) {
            retry("no page yet");
            return;
        }
        var data = playerResponse();
        if (!data) {
            retry("no player data");
            return;
        }
        var status = data.playabilityStatus || {};
        if (status.status === UNAVAILABLE_STATUS) {
            fail("Video unavailable" + (status.reason ? ": " + status.reason : ""));
            return;
        }
        if (status.status && status.status !== "OK") {
            show("the video is not playable here (" + status.status + ")");
            return;
        }
        var streams = (data.streamingData && data.streamingData.formats) || [];
        var format = bestFormat(streams);
        if (!format) {
            show(streams.length ? "only ciphered streams" : "no streams");
            return;
        }
        var title = (data.videoDetails && data.videoDetails.title) || "video";
        log("stream " + format.itag + " chosen");
        bridge.SetFileName(safeName(title) + "." + extension(format.mimeType));
        bridge.StartDownload(format.url, false);
    }

    guarded(run)();
})();
