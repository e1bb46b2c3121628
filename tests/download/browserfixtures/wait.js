// A host that makes the user wait: count down, run again, take the link.
(function () {
    globalObj.log('wait script on ' + location.href);
    var link = document.getElementById('file');
    if (!link) {
        globalObj.reloadScriptAfter(200);
        return;
    }
    if (!window.waited) {
        window.waited = true;
        globalObj.startCountdown(2);
        globalObj.reloadScriptAfter(2500);
        return;
    }
    globalObj.SetFileName('movie.avi');
    globalObj.StartDownload(link.href, false);
})();
