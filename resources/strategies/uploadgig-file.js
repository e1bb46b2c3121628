// UploadGig file page of a signed-in account, reached from the UploadGig
// site page: takes the premium link. A page without one (an account that
// is not premium, a captcha) goes to the user.
(function () {
    "use strict";

    var SITE = "uploadgig";

    // The site's markup: update these when the site changes.
    var NOT_FOUND = /File not found|file has been removed/i;
    var FILE_NAME = ".filename";
    var PREMIUM_LINK = "a#premium-download";

    // @include lib/bridge.js

    // @include lib/script.js

    function run() {
        if (!filePageReady()) {
            return;
        }
        var link = find(PREMIUM_LINK);
        if (!link || !/^https?:/i.test(link.href)) {
            retry("no premium link");
            return;
        }
        download("premium link found", link.href, text(FILE_NAME), true);
    }

    guarded(run)();
})();
