x();
    // @include lib/none.js
