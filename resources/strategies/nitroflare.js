// NitroFlare: a stored premium account logs in through the site's form and
// takes the file page's premium link; a free download starts the site's long
// timer, keeps the shown time in step with it and leaves the captcha at its
// end to the user.
(function () {
    "use strict";

    var SITE = "nitroflare";

    // The site's markup and addresses: update these when the site changes.
    var LOGIN_PATH = "/login";
    var LOGIN_FORM = "form#login";
    var LOGIN_USER_FIELD = "email";
    var LOGIN_PASSWORD_FIELD = "password";
    var LOGGED_IN = "a[href*='/logout']";
    var NOT_FOUND = /File doesn't exist|This file has been removed/i;
    var FILE_NAME = "legend span[title]";
    var PREMIUM_LINK = "a#download";
    var FREE_BUTTON = "#slow-download";
    var TIMER = "#CountDownTimer";
    var CAPTCHA = ".g-recaptcha, iframe[src*='recaptcha']";

    // A long wait is checked against the page now and then.
    var POLL_MS = 5000;

    // @include lib/bridge.js

    // @include lib/script.js

    // @include lib/login.js

    // @include lib/timedfree.js

    // The site's timer runs in the page; the countdown shown in the list
    // starts once and is kept in step with it.
    function followTimer(seconds) {
        if (!window.fennowCounting) {
            window.fennowCounting = true;
            log("waiting " + seconds + " s");
            bridge.startCountdown(seconds);
        } else {
            bridge.setRemainingTime(seconds);
        }
        bridge.reloadScriptAfter(Math.min(seconds * 1000 + EXTRA_WAIT_MS, POLL_MS));
    }

    function run() {
        if (!filePageReady() || handleLogin()) {
            return;
        }
        var link = find(PREMIUM_LINK);
        if (link && link.href) {
            download("premium link found", link.href, text(FILE_NAME), true);
            return;
        }
        timedFreeDownload(followTimer);
    }

    guarded(run)();
})();
