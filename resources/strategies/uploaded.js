// Uploaded: a stored premium account logs in through the site's form, after
// which the file page offers its download form, which is sent (the file then
// arrives in place of a page); a free download starts the site's timer,
// waits it out and leaves the captcha to the user.
(function () {
    "use strict";

    var SITE = "uploaded";

    // The site's markup and addresses: update these when the site changes.
    var LOGIN_PATH = "/login";
    var LOGIN_FORM = "form#login";
    var LOGIN_USER_FIELD = "id";
    var LOGIN_PASSWORD_FIELD = "pw";
    var LOGGED_IN = "a[href*='/logout']";
    var NOT_FOUND = /File not found|This file has been removed/i;
    var FILE_NAME = "#filename";
    var PREMIUM_FORM = "form[action*='/dl/']";
    var FREE_BUTTON = "#download button.free";
    var TIMER = "#download .free .time";
    var CAPTCHA = "#captcha, .g-recaptcha, iframe[src*='recaptcha']";

    // @include lib/bridge.js

    // @include lib/script.js

    // @include lib/login.js

    // @include lib/timedfree.js

    function run() {
        if (!filePageReady() || handleLogin()) {
            return;
        }
        var form = find(PREMIUM_FORM);
        if (form) {
            var name = text(FILE_NAME);
            if (name) {
                bridge.SetFileName(name);
            }
            log("sending the download form");
            HTMLFormElement.prototype.submit.call(form);
            return;
        }
        timedFreeDownload(waitFor);
    }

    guarded(run)();
})();
