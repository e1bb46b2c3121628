// A captcha only the user can solve.
globalObj.log('captcha on ' + location.href);
globalObj.showPage();
