    // The site scripts that log in through the site's form (LOGIN_PATH,
    // LOGIN_FORM, LOGIN_USER_FIELD, LOGIN_PASSWORD_FIELD, LOGGED_IN).
    var STATE_PREFIX = "fennow-" + SITE + ":";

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

    function loggedIn() {
        return !!bridge.getUsername() && !!find(LOGGED_IN);
    }
