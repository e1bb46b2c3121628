// Katfile (an XFileSharing site): a stored premium account logs in through
// the site's form and sends the premium download form (the file then arrives
// in place of a page); a free download chooses the free way, waits out the
// site's timer, leaves a captcha to the user, sends the download form and
// takes the link of the page that follows.
(function () {
    "use strict";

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

    var RETRY_MS = 500;
    var MAX_RETRIES = 6;
    var EXTRA_WAIT_MS = 1000;
    var STATE_PREFIX = "fennow-katfile:";

    var bridge = window.globalObj;
    if (!bridge) {
        return;
    }

    function log(msg) {
        bridge.log("katfile: " + msg);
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

    function pauseSeconds(page) {
        var pause = PAUSE.exec(page);
        if (!pause) {
            return 0;
        }
        return (parseInt(pause[1] || "0", 10) * 60 + parseInt(pause[2] || "0", 10)) * 60
            + parseInt(pause[3] || "0", 10);
    }

    // Each step is a form sent once per page.
    function press(button, what) {
        if (window.fennowPressed) {
            return false;
        }
        window.fennowPressed = true;
        log(what);
        button.click();
        return true;
    }

    function run() {
        if (!document.body) {
            retry("no page yet");
            return;
        }
        var page = pageText();
        if (NOT_FOUND.test(page)) {
            fail("File not found");
            return;
        }
        if (handleLogin()) {
            return;
        }
        var premium = !!bridge.getUsername() && !!find(LOGGED_IN);
        var name = text(FILE_NAME);
        var link = find(DOWNLOAD_LINK);
        if (visible(link) && link.href) {
            log("download link found");
            if (name) {
                bridge.SetFileName(name);
            }
            bridge.StartDownload(link.href, premium);
            return;
        }
        // The file comes as the answer to the premium form.
        var premiumButton = find(PREMIUM_BUTTON);
        if (premium && premiumButton && !window.fennowPressed) {
            if (name) {
                bridge.SetFileName(name);
            }
            press(premiumButton, "sending the premium download form");
            return;
        }
        // After a pause between downloads the page is stale.
        if (window.fennowWaited && !find(DOWNLOAD_BUTTON)) {
            log("the pause is over; loading the page again");
            location.reload();
            return;
        }
        var seconds = pauseSeconds(page);
        if (seconds > 0 && !window.fennowWaited) {
            waitFor(seconds);
            return;
        }
        var timer = find(TIMER);
        seconds = visible(timer) ? parseInt(timer.textContent, 10) : 0;
        if (seconds > 0) {
            waitFor(seconds);
            return;
        }
        if (find(CAPTCHA)) {
            show("captcha");
            return;
        }
        var download = find(DOWNLOAD_BUTTON);
        if (download && !download.disabled && press(download, "sending the download form")) {
            return;
        }
        var free = find(FREE_BUTTON);
        if (free && press(free, "choosing the free download")) {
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
