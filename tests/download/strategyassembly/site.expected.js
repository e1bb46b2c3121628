var first = 1;
(function () {
    "use strict";

    // Characters a build script could take for its own: ; [ ] \ ${x} "q"
    var pattern = /^[;\]\\]+${x}\n$/;
    var list = "a;b;[c]";

var first = 1;
})();
