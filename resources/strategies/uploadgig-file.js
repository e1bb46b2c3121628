// UploadGig file page of a signed-in account, reached from the UploadGig
// site page: takes the premium link. A page without one (an account that
// is not premium, a captcha) goes to the user.
(function () {
    "use strict";

    // The site's markup: update these when the site changes.
    var NOT_FOUND = /File not found|file has been removed/i;
    var FILE_NAME = ".filename";
    var PREMIUM_LINK = "a#premium-download";

    var RETRY_MS = 500;
    var MAX_RETRIES = 6;

    var bridge = window.globalObj;
    if (!bridge) {
        return;
    }

    function log(msg) {
        bridge.log("uploadgig: " + msg);
    }

    function show(why) {
        log(why + "; showing the page");
        bridge.showPage();
    }

    function retry(why) {
        window.fennowRetries = (window.fennowRetries || 0) + 1;
        if (window.fennowRetries > MAX_RETRIES) {
            show(why);
            return;
        }
        log(why + "; trying again");
        bridge.reloadScriptAfter(RETRY_MS);
    }

    function fail(text) {
        log(text);
        try {
            bridge.ErrorHappened(1, text);
        } catch (e) {
            bridge.js_ErrorHappened(1);
        }
    }

    function run() {
        if (!document.body) {
            retry("no page yet");
            return;
        }
        if (NOT_FOUND.test(document.body.innerText || document.body.textContent || "")) {
            fail("File not found");
            return;
        }
        var link = document.querySelector(PREMIUM_LINK);
        if (!link || !/^https?:/i.test(link.href)) {
            retry("no premium link");
            return;
        }
        log("premium link found");
        var name = document.querySelector(FILE_NAME);
        if (name && name.textContent) {
            bridge.SetFileName(name.textContent.replace(/^\s+|\s+$/g, ""));
        }
        bridge.StartDownload(link.href, true);
    }

    try {
        run();
    } catch (e) {
        log("stopped: " + e);
        bridge.showPage();
    }
})();
