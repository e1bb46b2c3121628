    // What the site pages share: the link being resolved and its site's
    // address, network failures, and the site's own page for the user.
    var fileUrl = bridge.getUrl();
    // The site's interface carries the account: an http link is answered
    // over https (every such host serves it), unless the site is this machine.
    var origin = (function () {
        var link = document.createElement("a");
        link.href = fileUrl;
        if (!/^https?:$/.test(link.protocol) || !link.host) {
            return "";
        }
        var protocol = isSecureAddress(link.protocol, link.hostname) ? link.protocol : "https:";
        return protocol + "//" + link.host;
    })();

    // A site page sets this to prepare the site's page before it is shown.
    var prepareHostPage = null;

    // The user finishes in the site's own page.
    function showHostPage(why) {
        log(why + "; showing the site's page");
        if (prepareHostPage) {
            prepareHostPage();
        }
        bridge.showPage();
        if (fileUrl) {
            location.href = fileUrl;
        }
    }

    // A failure below 200 is the network's (the download is tried again
    // later); above, the site turned the request down.
    function networkFailed(code) {
        if (Number(code) > 0 && Number(code) < 200) {
            log("network error " + code);
            report(2, "");
            return true;
        }
        return false;
    }

    // The stored account; without one the site's page goes to the user.
    function account() {
        var user = bridge.getUsername();
        if (!user) {
            showHostPage("no account");
        }
        return user;
    }

    // Runs the page's first step; whatever it throws leaves the download to
    // the user in the site's page.
    function start(step) {
        try {
            step();
        } catch (e) {
            showHostPage("stopped (" + e + ")");
        }
    }

    function guarded(callback) {
        return function (ok, text) {
            try {
                callback(ok, text);
            } catch (e) {
                showHostPage("unexpected answer (" + e + ")");
            }
        };
    }

    // A callback for the site's answer: handle takes its text; a request that
    // failed on the network is reported, one the site turned down goes to
    // refused.
    function onAnswer(refused, handle) {
        return guarded(function (ok, text) {
            if (ok !== 1) {
                if (!networkFailed(text)) {
                    refused();
                }
                return;
            }
            handle(text);
        });
    }

    function loginFailed() {
        fail("Login failed");
    }

    function showingHostPage(why) {
        return function () {
            showHostPage(why);
        };
    }
