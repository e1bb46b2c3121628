// Uptobox: a stored premium account logs in through the site's form (its
// file pages then offer the link at once); a free download waits out the
// site's timer, sends the waiting form and takes the link of the page that
// follows.
(function () {
    "use strict";

    var SITE = "uptobox";

    // The site's markup and addresses: update these when the site changes.
    var LOGIN_PATH = "/login";
    var LOGIN_FORM = "form#login-form";
    var LOGIN_USER_FIELD = "login";
    var LOGIN_PASSWORD_FIELD = "password";
    var LOGGED_IN = "a[href*='logout']";
    var NOT_FOUND = /File not found|This file has been deleted/i;
    var FILE_NAME = "h1.file-title";
    var DOWNLOAD_LINK = "a.big-button-green-flat";
    var TIMER = "[data-remaining-time]";
    var WAITING_FORM = "form input[name='waitingToken']";

    // @include lib/bridge.js

    // @include lib/script.js

    // @include lib/login.js

    // The title reads "name (size)".
    function fileName() {
        return text(FILE_NAME).replace(/\s*\([^()]*\)$/, "");
    }

    function run() {
        if (!filePageReady() || handleLogin()) {
            return;
        }
        var link = find(DOWNLOAD_LINK);
        if (visible(link) && /^https?:/i.test(link.href)) {
            download("download link found", link.href, fileName(), loggedIn());
            return;
        }
        // The page states the whole wait once; it does not count down itself.
        var timer = find(TIMER);
        var seconds = timer ? parseInt(timer.getAttribute("data-remaining-time"), 10) : 0;
        if (seconds > 0 && !window.fennowWaited) {
            waitFor(seconds);
            return;
        }
        var token = find(WAITING_FORM);
        if (token && token.form && !window.fennowFormSent) {
            window.fennowFormSent = true;
            log("sending the waiting form");
            HTMLFormElement.prototype.submit.call(token.form);
            return;
        }
        retry("nothing to do on this page");
    }

    guarded(run)();
})();
