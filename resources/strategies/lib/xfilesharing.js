    // The flow of XFileSharing sites (FILE_NAME, DOWNLOAD_LINK, PREMIUM_BUTTON,
    // FREE_BUTTON, DOWNLOAD_BUTTON, TIMER, CAPTCHA, PAUSE).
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
        if (!filePageReady() || handleLogin()) {
            return;
        }
        var page = pageText();
        var premium = loggedIn();
        var name = text(FILE_NAME);
        var link = find(DOWNLOAD_LINK);
        if (visible(link) && link.href) {
            download("download link found", link.href, name, premium);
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
        if (timerOrCaptcha(TIMER, CAPTCHA, waitFor)) {
            return;
        }
        var downloadButton = find(DOWNLOAD_BUTTON);
        if (downloadButton && !downloadButton.disabled
            && press(downloadButton, "sending the download form")) {
            return;
        }
        var free = find(FREE_BUTTON);
        if (free && press(free, "choosing the free download")) {
            return;
        }
        retry("nothing to do on this page");
    }
