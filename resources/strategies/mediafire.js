// MediaFire: takes the download button's link, kept in the clear or, on newer
// pages, scrambled in Base64. A file with its own password goes to the user.
(function () {
    "use strict";

    // The site's markup: update these when the site changes.
    var DOWNLOAD_BUTTON = "a#downloadButton";
    var SCRAMBLED_LINK = "data-scrambled-url";
    var FILE_NAME = ".dl-btn-label";
    var PASSWORD_FORM = "#pwdForm, form[name='form_password']";
    var NOT_FOUND = /Invalid or Deleted File|File Removed for Violation/i;

    var RETRY_MS = 500;
    var MAX_RETRIES = 6;

    var bridge = window.globalObj;
    if (!bridge) {
        return;
    }

    function log(msg) {
        bridge.log("mediafire: " + msg);
    }

    function show(why) {
        log(why + "; showing the page");
        bridge.showPage();
    }

    function retry(why) {
        window.fennowRetries = (window.fennowRetries || 0) + 1;
        if (window.fennowRetries > MAX_RETRIES) {
            show(why);
            return;
        }
        log(why + "; trying again");
        bridge.reloadScriptAfter(RETRY_MS);
    }

    function fail(text) {
        log(text);
        try {
            bridge.ErrorHappened(1, text);
        } catch (e) {
            bridge.js_ErrorHappened(1);
        }
    }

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
        var label = document.querySelector(FILE_NAME);
        if (!label) {
            return "";
        }
        return (label.getAttribute("title") || label.textContent).replace(/^\s+|\s+$/g, "");
    }

    function run() {
        if (!document.body) {
            retry("no page yet");
            return;
        }
        if (NOT_FOUND.test(document.body.innerText || document.body.textContent || "")) {
            fail("File not found");
            return;
        }
        if (document.querySelector(PASSWORD_FORM)) {
            show("the file has its own password");
            return;
        }
        var button = document.querySelector(DOWNLOAD_BUTTON);
        var link = button ? buttonLink(button) : "";
        if (!link) {
            retry("no download link yet");
            return;
        }
        log("download link found");
        var name = fileName();
        if (name) {
            bridge.SetFileName(name);
        }
        bridge.StartDownload(link, false);
    }

    try {
        run();
    } catch (e) {
        log("stopped: " + e);
        bridge.showPage();
    }
})();
