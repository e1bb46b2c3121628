// 4shared download page, loaded in the background by the 4shared site page
// for a signed-in account: waits out the site's delay and takes the link.
// A page without a link goes to the user. Re-runs are timed by the page
// itself: in the background the scripted browser does not re-run this script.
(function () {
    "use strict";

    // The site's markup: update these when the site changes.
    var NOT_FOUND = /The file link that you requested is not valid|file is no longer available/i;
    var DOWNLOAD_LINK = "input#baseDownloadLink";
    var DELAY = "#downloadDelayTimeSec";
    var FILE_NAME = ".fileName";

    var RETRY_MS = 500;
    var MAX_RETRIES = 6;
    var EXTRA_WAIT_MS = 1000;

    var bridge = window.globalObj;
    if (!bridge) {
        return;
    }
    var retries = 0;

    function log(msg) {
        bridge.log("4shared: " + msg);
    }

    function show(why) {
        log(why + "; showing the page");
        bridge.showPage();
    }

    function fail(text) {
        log(text);
        try {
            bridge.ErrorHappened(1, text);
        } catch (e) {
            bridge.js_ErrorHappened(1);
        }
    }

    function guarded(step) {
        return function () {
            try {
                step();
            } catch (e) {
                log("stopped: " + e);
                bridge.showPage();
            }
        };
    }

    function link() {
        var field = document.querySelector(DOWNLOAD_LINK);
        var value = field ? (field.value || field.getAttribute("value") || "") : "";
        return /^\s*https?:/i.test(value) ? value.replace(/^\s+|\s+$/g, "") : "";
    }

    function download() {
        var url = link();
        if (!url) {
            show("the link went away");
            return;
        }
        var name = document.querySelector(FILE_NAME);
        if (name && name.textContent) {
            bridge.SetFileName(name.textContent.replace(/^\s+|\s+$/g, ""));
        }
        log("download link found");
        bridge.StartDownload(url, true);
    }

    function run() {
        if (!document.body || !link()) {
            if (document.body && NOT_FOUND.test(document.body.innerText || document.body.textContent || "")) {
                fail("File not found");
                return;
            }
            if (++retries > MAX_RETRIES) {
                show("no download link");
                return;
            }
            window.setTimeout(guarded(run), RETRY_MS);
            return;
        }
        var delay = document.querySelector(DELAY);
        var seconds = delay ? parseInt(delay.textContent, 10) : 0;
        if (seconds > 0) {
            log("waiting " + seconds + " s");
            bridge.startCountdown(seconds);
            window.setTimeout(guarded(download), seconds * 1000 + EXTRA_WAIT_MS);
            return;
        }
        download();
    }

    guarded(run)();
})();
