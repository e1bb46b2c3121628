// 1fichier: a stored premium account logs in through the site's form (its
// file pages then offer the link at once); a free download waits out the
// site's pause between downloads, sends the access form and takes the link of
// the page that follows. A file with its own password goes to the user.
(function () {
    "use strict";

    var SITE = "1fichier";

    // The site's markup and addresses: update these when the site changes.
    var LOGIN_PATH = "/login.pl";
    var LOGIN_FORM = "form[action*='login.pl']";
    var LOGIN_USER_FIELD = "mail";
    var LOGIN_PASSWORD_FIELD = "pass";
    var LOGGED_IN = "a[href*='logout.pl']";
    var NOT_FOUND = /The requested file (?:could not be found|has been deleted)/i;
    var FILE_NAME = "table.premium td.filename";
    var DOWNLOAD_LINK = "a.ok.btn-general";
    var ACCESS_BUTTON = "#dlb";
    var PAUSE = /You must wait (\d+) minutes?/i;
    var PROTECTED = /protected by (?:a )?password/i;

    // @include lib/bridge.js

    // @include lib/script.js

    // @include lib/login.js

    function run() {
        if (!filePageReady() || handleLogin()) {
            return;
        }
        var page = pageText();
        var link = find(DOWNLOAD_LINK);
        if (visible(link) && link.href) {
            download("download link found", link.href, text(FILE_NAME), loggedIn());
            return;
        }
        // The pause is in whole minutes; the page says nothing new when it is
        // over, so it is loaded again then.
        if (window.fennowWaited) {
            log("the pause is over; loading the page again");
            location.reload();
            return;
        }
        var pause = PAUSE.exec(page);
        if (pause && parseInt(pause[1], 10) > 0) {
            waitFor(parseInt(pause[1], 10) * 60);
            return;
        }
        if (PROTECTED.test(page)) {
            show("the file has its own password");
            return;
        }
        if (startFree(find(ACCESS_BUTTON), "sending the access form")) {
            return;
        }
        retry("nothing to do on this page");
    }

    guarded(run)();
})();
