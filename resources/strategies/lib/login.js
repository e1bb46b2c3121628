    // The site scripts that log in through the site's form (LOGIN_PATH,
    // LOGIN_FORM, LOGIN_USER_FIELD, LOGIN_PASSWORD_FIELD, LOGGED_IN).
    var STATE_PREFIX = "fennow-" + SITE + ":";

    // The login leaves the file page; its address waits in window.name, which
    // survives the way to the login page and back. Any page the window showed
    // before may have written it: only an http(s) address of this site is
    // taken back.
    function loadState() {
        var name = window.name || "";
        if (name.indexOf(STATE_PREFIX) !== 0) {
            return {};
        }
        var state;
        try {
            state = JSON.parse(name.substring(STATE_PREFIX.length));
        } catch (e) {
            return {};
        }
        if (!state || typeof state.file !== "string") {
            return {};
        }
        var file = document.createElement("a");
        file.href = state.file;
        if ((file.protocol !== "http:" && file.protocol !== "https:") ||
            !(file.hostname === location.hostname || bridge.isSameSite(file.href, location.href))) {
            log("ignoring a saved state that is not of this site");
            saveState(null);
            return {};
        }
        return {file: file.href, sent: state.sent === true};
    }

    function saveState(state) {
        window.name = state ? STATE_PREFIX + JSON.stringify(state) : "";
    }

    // The account goes only to the page's own site (its host, or a name of
    // the same registrable domain), by post, and where nobody on the way can
    // read it.
    // Attributes rather than properties: a field named "action" or "method"
    // would hide the form's own.
    function postsSafely(form) {
        var target = document.createElement("a");
        target.href = form.getAttribute("action") || location.href;
        var secure = isSecureAddress(target.protocol, target.hostname);
        var ownSite = target.hostname === location.hostname ||
            bridge.isSameSite(target.href, location.href);
        return secure && ownSite &&
            (form.getAttribute("method") || "").toLowerCase() === "post";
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
            if (!postsSafely(form)) {
                saveState(null);
                show("the login form does not post over https to the site of " +
                     location.hostname);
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

    function loggedIn() {
        return !!bridge.getUsername() && !!find(LOGGED_IN);
    }
