// 4shared download page, loaded in the background by the 4shared site page
// for a signed-in account: waits out the site's delay and takes the link.
// A page without a link goes to the user. Re-runs are timed by the page
// itself: in the background the scripted browser does not re-run this script.
(function () {
    "use strict";

    var SITE = "4shared";

    // The site's markup: update these when the site changes.
    var NOT_FOUND = /The file link that you requested is not valid|file is no longer available/i;
    var DOWNLOAD_LINK = "input#baseDownloadLink";
    var DELAY = "#downloadDelayTimeSec";
    var FILE_NAME = ".fileName";

    // @include lib/bridge.js

    // @include lib/script.js

    var retries = 0;

    function link() {
        var field = find(DOWNLOAD_LINK);
        var value = field ? (field.value || field.getAttribute("value") || "") : "";
        return /^\s*https?:/i.test(value) ? value.replace(/^\s+|\s+$/g, "") : "";
    }

    function takeLink() {
        var url = link();
        if (!url) {
            show("the link went away");
            return;
        }
        download("download link found", url, text(FILE_NAME), true);
    }

    function run() {
        if (!document.body || !link()) {
            if (document.body && NOT_FOUND.test(pageText())) {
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
        var delay = find(DELAY);
        var seconds = delay ? parseInt(delay.textContent, 10) : 0;
        if (seconds > 0) {
            log("waiting " + seconds + " s");
            bridge.startCountdown(seconds);
            window.setTimeout(guarded(takeLink), seconds * 1000 + EXTRA_WAIT_MS);
            return;
        }
        takeLink();
    }

    guarded(run)();
})();
