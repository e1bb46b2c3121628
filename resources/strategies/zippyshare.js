// Zippyshare: the page's own script writes the link into the download
// button when the page loads; the file name is the link's last part.
(function () {
    "use strict";

    var SITE = "zippyshare";

    // The site's markup: update these when the site changes.
    var DOWNLOAD_BUTTON = "a#dlbutton";
    var NOT_FOUND = /File does not exist on this server|File has expired and does not exist anymore/i;

    // @include lib/bridge.js

    // @include lib/script.js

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
        if (!filePageReady()) {
            return;
        }
        var button = find(DOWNLOAD_BUTTON);
        var href = button ? button.getAttribute("href") || "" : "";
        // Until the page's script has run the button leads nowhere.
        if (!href || /^\s*(#|javascript:)/i.test(href)) {
            retry("the download button has no link yet");
            return;
        }
        download("download link found", button.href, lastPart(button.href), false);
    }

    guarded(run)();
})();
