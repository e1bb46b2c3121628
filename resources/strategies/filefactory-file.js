// FileFactory file page, reached from the FileFactory site page: a premium
// link is taken at once; a free download waits out the site's timer and
// takes the link it then offers. A captcha goes to the user.
(function () {
    "use strict";

    var SITE = "filefactory";

    // The site's markup: update these when the site changes.
    var NOT_FOUND = /File Removed|File Not Found|This file is no longer available/i;
    var FILE_NAME = "#file_name h2";
    var PREMIUM_LINK = "#file-download-premium-action a";
    var FREE_LINK = "#file-download-free-action-start";
    var LINK_ATTRIBUTE = "data-href";
    var DELAY = "[data-delay]";
    var CAPTCHA = ".g-recaptcha, iframe[src*='recaptcha']";

    // @include lib/bridge.js

    // @include lib/script.js

    function linkOf(el) {
        if (!el) {
            return "";
        }
        var link = el.getAttribute(LINK_ATTRIBUTE) || el.getAttribute("href") || "";
        return /^\s*https?:/i.test(link) ? link.replace(/^\s+|\s+$/g, "") : "";
    }

    function run() {
        if (!filePageReady()) {
            return;
        }
        var premium = linkOf(find(PREMIUM_LINK));
        if (premium) {
            download("premium link found", premium, text(FILE_NAME), true);
            return;
        }
        if (find(CAPTCHA)) {
            show("captcha");
            return;
        }
        // The page states its whole wait once and offers the link after it.
        var delay = find(DELAY);
        var seconds = delay ? parseInt(delay.getAttribute("data-delay"), 10) : 0;
        if (seconds > 0 && !window.fennowWaited) {
            waitFor(seconds);
            return;
        }
        var free = linkOf(find(FREE_LINK));
        if (free) {
            download("free link found", free, text(FILE_NAME), false);
            return;
        }
        retry("no link on this page");
    }

    guarded(run)();
})();
