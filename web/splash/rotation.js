(function () {
  var quotes = __QUOTES__;
  var el = document.getElementById("__QUOTE_ID__");
  var index = 0;
  var timer = setInterval(function () {
    // Once the waiting screen has gone (the interface has started), nobody
    // sees its quote: stop rather than rotate it unseen for the page's life.
    if (!el.isConnected) {
      clearInterval(timer);
      return;
    }
    el.style.opacity = "0";
    setTimeout(function () {
      index = (index + 1) % quotes.length;
      el.textContent = quotes[index];
      el.style.opacity = "1";
    }, 300);
  }, 2500);

  // The program tells the pages while its health check keeps failing; say so
  // (it keeps trying), in the interface's language when one was chosen.
  var notice = document.getElementById("__NOTICE_ID__");
  var texts = __NOTICE_TEXTS__;
  var shell = window.__BREVALON__;
  if (notice && shell && typeof shell.listen === "function") {
    shell.listen("backend-unreachable", function () {
      var language = "";
      try {
        language = localStorage.getItem("i18nextLng") || "";
      } catch (e) {}
      notice.textContent = language.indexOf("en") === 0 ? texts.en : texts.de;
      notice.hidden = false;
    });
  }
})();
