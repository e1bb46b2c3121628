// Katfile (an XFileSharing site): a stored premium account logs in through
// the site's form and sends the premium download form (the file then arrives
// in place of a page); a free download chooses the free way, waits out the
// site's timer, leaves a captcha to the user, sends the download form and
// takes the link of the page that follows.
(function () {
    "use strict";

    var SITE = "katfile";

    // The site's markup and addresses: update these when the site changes.
    var LOGIN_PATH = "/login.html";
    var LOGIN_FORM = "form[name='FL']";
    var LOGIN_USER_FIELD = "login";
    var LOGIN_PASSWORD_FIELD = "password";
    var LOGGED_IN = "a[href*='op=logout']";
    var NOT_FOUND = /File Not Found|The file was removed|No such file/i;
    var FILE_NAME = "h2.file-name";
    var FREE_BUTTON = "input[type='submit'][name='method_free']";
    var PREMIUM_BUTTON = "input[type='submit'][name='method_premium']";
    var DOWNLOAD_BUTTON = "form[name='F1'] #downloadbtn";
    var TIMER = "#countdown_str span";
    var CAPTCHA = ".g-recaptcha, iframe[src*='recaptcha'], form[name='F1'] input[name='code']";
    var DOWNLOAD_LINK = "#direct_link a";
    var PAUSE = /You have to wait (?:(\d+) hours?,?\s*)?(?:(\d+) minutes?,?\s*)?(?:(\d+) seconds?)? till next download/i;

    // @include lib/bridge.js

    // @include lib/script.js

    // @include lib/login.js

    // @include lib/xfilesharing.js

    guarded(run)();
})();
