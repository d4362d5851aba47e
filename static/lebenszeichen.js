// Tells the program that a page is still open. The program ends on its own when no
// open page has reported for a while, so the interval stays well below that limit.
(function () {
  var skript = document.currentScript || document.querySelector('script[data-url]');
  var url = (skript && skript.dataset.url) || '/__lebt';
  var ABSTAND_MS = 15000;
  function melden() {
    fetch(url, { cache: 'no-store', credentials: 'same-origin' }).catch(function () {});
  }
  melden();
  setInterval(melden, ABSTAND_MS);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'visible') melden();
  });
})();
