// Never finds what it looks for.
globalObj.log('nothing to do on ' + location.href);
