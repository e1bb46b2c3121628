globalObj.SetFileName(document.getElementById('word').textContent);
globalObj.StartDownload(document.getElementById('file').href, false);
