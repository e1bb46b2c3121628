    // Every built-in strategy talks to the scripted browser through its
    // bridge and logs under the site's name (SITE).
    var bridge = window.globalObj;
    if (!bridge) {
        return;
    }

    function log(msg) {
        bridge.log(SITE + ": " + msg);
    }

    // Ends the download with an error; an older browser takes the code alone.
    function report(code, text) {
        if (text) {
            log(text);
        }
        try {
            bridge.ErrorHappened(code, text);
        } catch (e) {
            bridge.js_ErrorHappened(code);
        }
    }

    function fail(text) {
        report(1, text);
    }

    // An account travels only where nobody on the way can read it: over
    // https, or to this machine itself.
    var LOOPBACK_HOST = /^(localhost|127(\.\d{1,3}){3}|\[::1\])$/i;

    function isSecureAddress(protocol, hostname) {
        return protocol === "https:" || (protocol === "http:" && LOOPBACK_HOST.test(hostname));
    }
