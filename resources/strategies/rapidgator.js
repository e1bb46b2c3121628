// Rapidgator: a stored premium account logs in through the site's form and
// takes the premium link of the file page; a free download starts the site's
// timer, waits it out and leaves the captcha to the user.
(function () {
    "use strict";

    var SITE = "rapidgator";

    // The site's markup and addresses: update these when the site changes.
    var LOGIN_PATH = "/auth/login";
    var LOGIN_FORM = "form#registration";
    var LOGIN_USER_FIELD = "LoginForm[email]";
    var LOGIN_PASSWORD_FIELD = "LoginForm[password]";
    var LOGGED_IN = "a[href*='/auth/logout']";
    var NOT_FOUND = /File not found/i;
    var FILE_NAME = ".file-descr a";
    var PREMIUM_LINK = /var\s+premium_download_link\s*=\s*'([^']+)'/;
    var FREE_BUTTON = "a.btn-free";
    var TIMER = "#secs";
    var FREE_LINK = "a.btn-download";
    var CAPTCHA = "#captchaform, .g-recaptcha, iframe[src*='recaptcha']";

    // @include lib/bridge.js

    // @include lib/script.js

    // @include lib/login.js

    // @include lib/timedfree.js

    function freeDownload() {
        if (find(CAPTCHA)) {
            show("captcha");
            return;
        }
        var link = find(FREE_LINK);
        if (visible(link)) {
            log("the free link is ready");
            activate(link);
            return;
        }
        timedFreeDownload(waitFor);
    }

    function run() {
        if (!filePageReady() || handleLogin()) {
            return;
        }
        var premium = PREMIUM_LINK.exec(document.documentElement.innerHTML);
        if (premium) {
            download("premium link found", premium[1], text(FILE_NAME), true);
            return;
        }
        freeDownload();
    }

    guarded(run)();
})();
