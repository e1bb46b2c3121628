// Vimeo: reads the player configuration that the video page names and takes
// its widest progressive file. Private, password-protected or stream-only
// videos go to the user in the page window.
(function () {
    "use strict";

    var SITE = "vimeo";

    // The site's markup and addresses: update these when the site changes.
    var CONFIG_URL_IN_PAGE = /"config_url"\s*:\s*"([^"]+)"/;
    var VIDEO_ID_IN_URL = /vimeo\.com\/(?:.*\/)?(\d+)/;
    var PLAYER_CONFIG_URL = "https://player.vimeo.com/video/%1/config";

    var CALLBACK = "fennowVimeoConfig";

    // @include lib/bridge.js

    // @include lib/script.js

    // The page keeps the address in a JSON text, so "/" may come as "\/".
    function configUrl() {
        var found = CONFIG_URL_IN_PAGE.exec(document.documentElement.innerHTML);
        if (found) {
            return found[1].replace(/\\\//g, "/").replace(/&amp;/g, "&");
        }
        var id = VIDEO_ID_IN_URL.exec(bridge.getUrl());
        return id ? PLAYER_CONFIG_URL.replace("%1", id[1]) : "";
    }

    window[CALLBACK] = guarded(function (ok, text) {
        if (ok !== 1) {
            show("the player configuration could not be read (" + text + ")");
            return;
        }
        var config = JSON.parse(text);
        var files = (config.request && config.request.files && config.request.files.progressive) || [];
        var best = null;
        for (var i = 0; i < files.length; ++i) {
            if (files[i].url && (!best || (files[i].width || 0) > (best.width || 0))) {
                best = files[i];
            }
        }
        if (!best) {
            show("no progressive file");
            return;
        }
        var title = (config.video && config.video.title) || "video";
        log("file " + (best.quality || best.width) + " chosen");
        bridge.SetFileName(safeName(title) + ".mp4");
        bridge.StartDownload(best.url, false);
    });

    function run() {
        if (window.fennowAsked) {
            return;
        }
        if (!document.body) {
            retry("no page yet");
            return;
        }
        var url = configUrl();
        if (!url) {
            retry("no player configuration named");
            return;
        }
        window.fennowAsked = true;
        log("reading the player configuration");
        bridge.HttpSend(url, CALLBACK);
    }

    guarded(run)();
})();
