// The site script a site page hands over to.
globalObj.StartDownload(document.getElementById('file').href, true);
