    // The free way of sites whose free button starts the site's timer in the
    // page (FREE_BUTTON, TIMER, CAPTCHA): wait takes the timer's seconds, and
    // the captcha at its end goes to the user.
    function timedFreeDownload(wait) {
        if (timerOrCaptcha(TIMER, CAPTCHA, wait)) {
            return;
        }
        if (startFree(find(FREE_BUTTON), "starting the free download")) {
            bridge.reloadScriptAfter(RETRY_MS);
            return;
        }
        retry("nothing to do on this page");
    }
