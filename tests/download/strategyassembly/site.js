// @include lib/first.js
(function () {
    "use strict";

    // @include lib/piece.js

    // @include lib/first.js
})();
