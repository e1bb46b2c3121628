// MediaFire: takes the download button's link, kept in the clear or, on newer
// pages, scrambled in Base64. A file with its own password goes to the user.
(function () {
    "use strict";

    var SITE = "mediafire";

    // The site's markup: update these when the site changes.
    var DOWNLOAD_BUTTON = "a#downloadButton";
    var SCRAMBLED_LINK = "data-scrambled-url";
    var FILE_NAME = ".dl-btn-label";
    var PASSWORD_FORM = "#pwdForm, form[name='form_password']";
    var NOT_FOUND = /Invalid or Deleted File|File Removed for Violation/i;

    // @include lib/bridge.js

    // @include lib/script.js

    function buttonLink(button) {
        var href = button.getAttribute("href") || "";
        if (/^\s*https?:/i.test(href)) {
            return button.href;
        }
        var scrambled = button.getAttribute(SCRAMBLED_LINK);
        if (scrambled) {
            var link = window.atob(scrambled);
            if (/^https?:/i.test(link)) {
                return link;
            }
        }
        return "";
    }

    // The label's title holds the whole name; its text may be shortened.
    function fileName() {
        var label = find(FILE_NAME);
        if (!label) {
            return "";
        }
        return (label.getAttribute("title") || label.textContent).replace(/^\s+|\s+$/g, "");
    }

    function run() {
        if (!filePageReady()) {
            return;
        }
        if (find(PASSWORD_FORM)) {
            show("the file has its own password");
            return;
        }
        var button = find(DOWNLOAD_BUTTON);
        var link = button ? buttonLink(button) : "";
        if (!link) {
            retry("no download link yet");
            return;
        }
        download("download link found", link, fileName(), false);
    }

    guarded(run)();
})();
