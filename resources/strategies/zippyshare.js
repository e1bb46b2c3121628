// Zippyshare: the page's own script writes the link into the download
// button when the page loads; the file name is the link's last part.
(function () {
    "use strict";

    // The site's markup: update these when the site changes.
    var DOWNLOAD_BUTTON = "a#dlbutton";
    var NOT_FOUND = /File does not exist on this server|File has expired and does not exist anymore/i;

    var RETRY_MS = 500;
    var MAX_RETRIES = 6;

    var bridge = window.globalObj;
    if (!bridge) {
        return;
    }

    function log(msg) {
        bridge.log("zippyshare: " + msg);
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

    function lastPart(link) {
        var path = link.replace(/[?#].*$/, "");
        var part = path.substring(path.lastIndexOf("/") + 1);
        try {
            return decodeURIComponent(part);
        } catch (e) {
            return part;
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
        var button = document.querySelector(DOWNLOAD_BUTTON);
        var href = button ? button.getAttribute("href") || "" : "";
        // Until the page's script has run the button leads nowhere.
        if (!href || /^\s*(#|javascript:)/i.test(href)) {
            retry("the download button has no link yet");
            return;
        }
        var link = button.href;
        log("download link found");
        var name = lastPart(link);
        if (name) {
            bridge.SetFileName(name);
        }
        bridge.StartDownload(link, false);
    }

    try {
        run();
    } catch (e) {
        log("stopped: " + e);
        bridge.showPage();
    }
})();
