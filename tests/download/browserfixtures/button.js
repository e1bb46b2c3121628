// The file comes as the answer to the download button.
var button = document.getElementById('go');
if (button) {
    button.click();
}
