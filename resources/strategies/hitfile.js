// Hitfile (run by the makers of Turbobit, with the same pages): a stored
// premium account logs in through the site's form and takes the file page's
// download link; a free download opens the free download page, waits out a
// download limit and leaves the captcha to the user. After the captcha the
// same page counts down and offers the link.
(function () {
    "use strict";

    var SITE = "hitfile";

    // The site's markup and addresses: update these when the site changes.
    var LOGIN_PATH = "/login";
    var LOGIN_FORM = "form.login-form";
    var LOGIN_USER_FIELD = "user[login]";
    var LOGIN_PASSWORD_FIELD = "user[pass]";
    var LOGGED_IN = "a[href*='/user/logout']";
    var NOT_FOUND = /File (?:was )?not found|file was deleted/i;
    var FILE_NAME = "#file-title";
    var DOWNLOAD_LINK = "a[href*='/download/redirect/']";
    var FREE_LINK = "a[href*='/download/free/']";
    var TIMER = "#timeout";
    var CAPTCHA = "#captcha-form, .g-recaptcha, iframe[src*='recaptcha']";

    // @include lib/bridge.js

    // @include lib/script.js

    // @include lib/login.js

    // @include lib/turbobit.js

    guarded(run)();
})();
