(function () {
  var quotes = __QUOTES__;
  var el = document.getElementById("__QUOTE_ID__");
  var index = 0;
  setInterval(function () {
    el.style.opacity = "0";
    setTimeout(function () {
      index = (index + 1) % quotes.length;
      el.textContent = quotes[index];
      el.style.opacity = "1";
    }, 300);
  }, 2500);
})();
