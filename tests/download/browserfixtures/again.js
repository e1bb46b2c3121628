// Runs after every load of the hidden page browser; the second load reuses it.
globalObj.SetFileName(location.pathname);
if (location.pathname == '/second') {
    globalObj.GetPage(location.href.replace('/second', '/third'), '');
} else {
    globalObj.StartDownload(document.getElementById('file').href, false);
}
