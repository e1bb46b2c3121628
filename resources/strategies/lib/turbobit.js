    // The flow of Turbobit and the sites it runs (FILE_NAME, DOWNLOAD_LINK,
    // FREE_LINK, TIMER, CAPTCHA).
    function run() {
        if (!filePageReady() || handleLogin()) {
            return;
        }
        var link = find(DOWNLOAD_LINK);
        if (visible(link)) {
            download("download link found", link.href, text(FILE_NAME), loggedIn());
            return;
        }
        if (timerOrCaptcha(TIMER, CAPTCHA, waitFor)) {
            return;
        }
        // A download limit that has run out leaves a stale page behind.
        if (window.fennowWaited) {
            log("the wait is over; loading the page again");
            location.reload();
            return;
        }
        if (startFree(find(FREE_LINK), "opening the free download")) {
            return;
        }
        retry("nothing to do on this page");
    }
