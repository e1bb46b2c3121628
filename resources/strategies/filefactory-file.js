// FileFactory file page, reached from the FileFactory site page: a premium
// link is taken at once; a free download waits out the site's timer and
// takes the link it then offers. A captcha goes to the user.
(function () {
    "use strict";

    // The site's markup: update these when the site changes.
    var NOT_FOUND = /File Removed|File Not Found|This file is no longer available/i;
    var FILE_NAME = "#file_name h2";
    var PREMIUM_LINK = "#file-download-premium-action a";
    var FREE_LINK = "#file-download-free-action-start";
    var LINK_ATTRIBUTE = "data-href";
    var DELAY = "[data-delay]";
    var CAPTCHA = ".g-recaptcha, iframe[src*='recaptcha']";

    var RETRY_MS = 500;
    var MAX_RETRIES = 6;
    var EXTRA_WAIT_MS = 1000;

    var bridge = window.globalObj;
    if (!bridge) {
        return;
    }

    function log(msg) {
        bridge.log("filefactory: " + msg);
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

    function linkOf(el) {
        if (!el) {
            return "";
        }
        var link = el.getAttribute(LINK_ATTRIBUTE) || el.getAttribute("href") || "";
        return /^\s*https?:/i.test(link) ? link.replace(/^\s+|\s+$/g, "") : "";
    }

    function download(link, premium) {
        var name = document.querySelector(FILE_NAME);
        if (name && name.textContent) {
            bridge.SetFileName(name.textContent.replace(/^\s+|\s+$/g, ""));
        }
        log((premium ? "premium" : "free") + " link found");
        bridge.StartDownload(link, premium);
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
        var premium = linkOf(document.querySelector(PREMIUM_LINK));
        if (premium) {
            download(premium, true);
            return;
        }
        if (document.querySelector(CAPTCHA)) {
            show("captcha");
            return;
        }
        // The page states its whole wait once and offers the link after it.
        var delay = document.querySelector(DELAY);
        var seconds = delay ? parseInt(delay.getAttribute("data-delay"), 10) : 0;
        if (seconds > 0 && !window.fennowWaited) {
            window.fennowWaited = true;
            log("waiting " + seconds + " s");
            bridge.startCountdown(seconds);
            bridge.reloadScriptAfter(seconds * 1000 + EXTRA_WAIT_MS);
            return;
        }
        var free = linkOf(document.querySelector(FREE_LINK));
        if (free) {
            download(free, false);
            return;
        }
        retry("no link on this page");
    }

    try {
        run();
    } catch (e) {
        log("stopped: " + e);
        bridge.showPage();
    }
})();
