    // What the site scripts share: re-runs while the page is not ready,
    // countdowns, the page shown to the user, and reading the page.
    var RETRY_MS = 500;
    var MAX_RETRIES = 6;
    var EXTRA_WAIT_MS = 1000;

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

    // Whatever a step throws leaves the page to the user.
    function guarded(step) {
        return function () {
            try {
                step.apply(null, arguments);
            } catch (e) {
                log("stopped: " + e);
                bridge.showPage();
            }
        };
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

    // The seconds a visible timer shows; 0 without one.
    function shownSeconds(selector) {
        var timer = find(selector);
        return visible(timer) ? parseInt(timer.textContent, 10) : 0;
    }

    // A file page's first steps: wait for the page, fail when it says the
    // file is missing (NOT_FOUND). True when the run goes on.
    function filePageReady() {
        if (!document.body) {
            retry("no page yet");
            return false;
        }
        if (NOT_FOUND.test(pageText())) {
            fail("File not found");
            return false;
        }
        return true;
    }

    // A visible timer is waited out and a captcha left to the user; true when
    // either took the run.
    function timerOrCaptcha(timer, captcha, wait) {
        var seconds = shownSeconds(timer);
        if (seconds > 0) {
            wait(seconds);
            return true;
        }
        if (find(captcha)) {
            show("captcha");
            return true;
        }
        return false;
    }

    // The free download is started once per page.
    function startFree(el, what) {
        if (!visible(el) || window.fennowFreeStarted) {
            return false;
        }
        window.fennowFreeStarted = true;
        log(what);
        activate(el);
        return true;
    }

    function download(what, link, name, premium) {
        log(what);
        if (name) {
            bridge.SetFileName(name);
        }
        bridge.StartDownload(link, premium);
    }

    function safeName(name) {
        return String(name).replace(/[\\\/:*?"<>|\u0000-\u001f]+/g, "_").replace(/^\s+|\s+$/g, "");
    }
