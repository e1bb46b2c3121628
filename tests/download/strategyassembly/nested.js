// @include lib/nesting.js
