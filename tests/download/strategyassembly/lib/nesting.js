    // @include first.js
