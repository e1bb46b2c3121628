// Hitfile (run by the makers of Turbobit, with the same pages): a stored
// premium account logs in through the site's form and takes the file page's
// download link; a free download opens the free download page, waits out a
// download limit and leaves the captcha to the user. After the captcha the
// same page counts down and offers the link.
(function () {
    "use strict";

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

    var RETRY_MS = 500;
    var MAX_RETRIES = 6;
    var EXTRA_WAIT_MS = 1000;
    var STATE_PREFIX = "fennow-hitfile:";

    var bridge = window.globalObj;
    if (!bridge) {
        return;
    }

    function log(msg) {
        bridge.log("hitfile: " + msg);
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

    function waitFor(seconds) {
        log("waiting " + seconds + " s");
        window.fennowWaited = true;
        bridge.startCountdown(seconds);
        bridge.reloadScriptAfter(seconds * 1000 + EXTRA_WAIT_MS);
    }

    function find(selector) {
        return document.querySelector(selector);
    }

    function visible(el) {
        for (var e = el; e && e.nodeType === 1; e = e.parentNode) {
            var style = window.getComputedStyle(e);
            if (style.display === "none" || style.visibility === "hidden") {
                return false;
            }
        }
        return !!el;
    }

    function activate(el) {
        var href = el.getAttribute("href");
        if (el.tagName === "A" && href && !/^\s*(javascript:|#)/i.test(href)) {
            location.href = el.href;
        } else {
            el.click();
        }
    }

    function text(selector) {
        var el = find(selector);
        return el ? el.textContent.replace(/^\s+|\s+$/g, "") : "";
    }

    function pageText() {
        return document.body.innerText || document.body.textContent || "";
    }

    // The login leaves the file page; its address waits in window.name, which
    // survives the way to the login page and back.
    function loadState() {
        var name = window.name || "";
        if (name.indexOf(STATE_PREFIX) !== 0) {
            return {};
        }
        try {
            return JSON.parse(name.substring(STATE_PREFIX.length));
        } catch (e) {
            return {};
        }
    }

    function saveState(state) {
        window.name = state ? STATE_PREFIX + JSON.stringify(state) : "";
    }

    function setField(form, name, value) {
        var field = form.elements.namedItem(name);
        if (!field) {
            throw new Error("login form without " + name);
        }
        field.value = value;
    }

    // True when the login took over the page.
    function handleLogin() {
        var user = bridge.getUsername();
        if (!user) {
            return false;
        }
        var state = loadState();
        if (find(LOGGED_IN)) {
            if (state.file) {
                saveState(null);
                if (state.file !== location.href) {
                    log("logged in; back to the file");
                    location.href = state.file;
                    return true;
                }
            }
            return false;
        }
        var form = find(LOGIN_FORM);
        if (state.file && form) {
            if (state.sent) {
                show("the login was refused");
                return true;
            }
            setField(form, LOGIN_USER_FIELD, user);
            setField(form, LOGIN_PASSWORD_FIELD, bridge.getPassword());
            state.sent = true;
            saveState(state);
            log("logging in");
            HTMLFormElement.prototype.submit.call(form);
            return true;
        }
        if (state.file) {
            saveState(null);
            show("the login did not finish");
            return true;
        }
        saveState({file: location.href});
        log("going to the login page");
        location.href = location.protocol + "//" + location.host + LOGIN_PATH;
        return true;
    }

    function run() {
        if (!document.body) {
            retry("no page yet");
            return;
        }
        if (NOT_FOUND.test(pageText())) {
            fail("File not found");
            return;
        }
        if (handleLogin()) {
            return;
        }
        var link = find(DOWNLOAD_LINK);
        if (visible(link)) {
            log("download link found");
            var name = text(FILE_NAME);
            if (name) {
                bridge.SetFileName(name);
            }
            bridge.StartDownload(link.href, !!bridge.getUsername() && !!find(LOGGED_IN));
            return;
        }
        var timer = find(TIMER);
        var seconds = visible(timer) ? parseInt(timer.textContent, 10) : 0;
        if (seconds > 0) {
            waitFor(seconds);
            return;
        }
        if (find(CAPTCHA)) {
            show("captcha");
            return;
        }
        // A download limit that has run out leaves a stale page behind.
        if (window.fennowWaited) {
            log("the wait is over; loading the page again");
            location.reload();
            return;
        }
        var free = find(FREE_LINK);
        if (visible(free) && !window.fennowFreeStarted) {
            window.fennowFreeStarted = true;
            log("opening the free download");
            activate(free);
            return;
        }
        retry("nothing to do on this page");
    }

    try {
        run();
    } catch (e) {
        log("stopped: " + e);
        bridge.showPage();
    }
})();
