// The page around the machine: the canvas, the clock and the waits, the
// keyboard and paste, full screen, the file as a download.
var AppformPage = (function () {
  'use strict';
  var canvas, context, source, sourceContext, scaled, scaledContext, statusElement, saveLink;
  var image = null;           // the latest frame, at the machine's size
  var wake = null, deadline = 0, interruptible = false, timer = 0, animation = 0;
  var horizon = -Infinity;    // frames due before this are shown by the coming refresh
  var lastAnimation = 0, refresh = 1000 / 60;
  var ready = false;
  var stats = { firstFrameMs: -1, shows: [], file: null, status: '' };
  // Where the page's time goes: the program's runs between waits (with the
  // shows in them), the shows, and the wake-ups.
  var work = stats.work = { runs: 0, runMs: 0, shows: 0, showMs: 0, timers: 0, animationFrames: 0 };
  var runStart = -1;

  function resume() {
    if (timer) clearTimeout(timer);
    if (animation) cancelAnimationFrame(animation);
    timer = animation = 0;
    var w = wake;
    wake = null;
    if (w) { runStart = performance.now(); work.runs++; w(); }
  }

  // Long waits on a timer, the last stretch on animation frames; nothing
  // while the page is hidden (the schedule starts again when it is back).
  function schedule() {
    if (!wake || document.hidden) return;
    var left = deadline - performance.now();
    if (left > 3 * refresh) {
      timer = setTimeout(function () { timer = 0; work.timers++; schedule(); }, left - 2 * refresh);
      return;
    }
    animation = requestAnimationFrame(onAnimationFrame);
  }

  function onAnimationFrame(t) {
    animation = 0;
    work.animationFrames++;
    var now = performance.now();
    if (lastAnimation > 0) {
      var d = now - lastAnimation;
      if (d > 3 && d < 40) refresh = refresh * 0.9 + d * 0.1;
    }
    lastAnimation = now;
    // Every frame whose moment comes before the next refresh is emulated
    // now; the last of them is what that refresh shows.
    horizon = now + refresh - 1;
    if (deadline <= horizon) resume(); else schedule();
  }

  function sleep(until, canBeWoken, wakeUp) {
    if (runStart >= 0) { work.runMs += performance.now() - runStart; runStart = -1; }
    if (until <= horizon && performance.now() < horizon + refresh) {
      runStart = performance.now();
      wakeUp();  // due by the coming refresh: no suspension
      return;
    }
    wake = wakeUp;
    deadline = until;
    interruptible = canBeWoken;
    schedule();
  }

  // The window's rule: the largest 4:3 area, the picture enlarged by a
  // whole multiple without smoothing, then smoothly to the area; black bars.
  function paint() {
    if (!image) return;
    var w = canvas.width, h = canvas.height;
    var aw = w, ah = h, ax = 0, ay = 0;
    if (w * 3 > h * 4) { aw = Math.floor((h * 4 + 1) / 3); ax = Math.floor((w - aw) / 2); }
    else { ah = Math.floor((w * 3 + 2) / 4); ay = Math.floor((h - ah) / 2); }
    context.fillStyle = '#000';
    context.fillRect(0, 0, w, h);
    if (aw <= 0 || ah <= 0) return;
    var k = Math.max(1, Math.min(Math.floor(aw / image.width), Math.floor(ah / image.height)));
    if (scaled.width !== image.width * k || scaled.height !== image.height * k) {
      scaled.width = image.width * k;
      scaled.height = image.height * k;
    }
    scaledContext.imageSmoothingEnabled = false;
    scaledContext.drawImage(source, 0, 0, scaled.width, scaled.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';
    context.drawImage(scaled, ax, ay, aw, ah);
  }

  function show(rgba, width, height, frame) {
    var started = performance.now();
    if (!image || image.width !== width || image.height !== height) {
      image = new ImageData(width, height);
      source.width = width;
      source.height = height;
    }
    image.data.set(rgba);
    sourceContext.putImageData(image, 0, 0);
    paint();
    var now = performance.now();
    work.shows++;
    work.showMs += now - started;
    if (stats.firstFrameMs < 0) stats.firstFrameMs = now;
    if (stats.shows.length < 20000) stats.shows.push([frame, now]);
  }

  // Sharp on high-density screens: the canvas has a pixel for each device pixel.
  function resize() {
    var ratio = window.devicePixelRatio || 1;
    var box = canvas.getBoundingClientRect();
    var w = Math.max(1, Math.round(box.width * ratio)), h = Math.max(1, Math.round(box.height * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      paint();
    }
  }

  function status(text) {
    stats.status = text;
    statusElement.textContent = text;
    document.getElementById('restart').hidden = !(text.indexOf('finished') === 0 || text.indexOf('Runtime error') === 0);
  }

  function file(name, bytes) {
    stats.file = Array.from(bytes);
    if (saveLink.href) URL.revokeObjectURL(saveLink.href);
    saveLink.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    saveLink.download = name;
    saveLink.textContent = 'save ' + name + ' again';
    saveLink.hidden = false;
    saveLink.click();
  }

  function toggleFullscreen() {
    var screen = document.getElementById('screen-box');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screen.requestFullscreen) screen.requestFullscreen();
  }

  function wakeIfAsked() {
    if (wake && interruptible && Module._appform_woken()) resume();
  }

  function onKeyDown(e) {
    if (!ready) return;
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    var altGr = e.getModifierState && e.getModifierState('AltGraph');
    var mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey && !altGr ? 2 : 0) | (e.altKey && !altGr ? 4 : 0) |
               (e.getModifierState && e.getModifierState('NumLock') ? 8 : 0);
    if (altGr) mods |= 6;  // the layout's character, as Ctrl+Alt gives on some systems
    var key = Array.from(e.key).length === 1 ? e.key.codePointAt(0) : 0;
    var taken = Module.ccall('appform_key_down', 'number', ['string', 'number', 'number', 'number'],
                             [e.code, key, mods, performance.now()]);
    if (taken) e.preventDefault();
    wakeIfAsked();
  }

  function onPaste(e) {
    if (!ready) return;
    var text = (e.clipboardData || window.clipboardData).getData('text');
    e.preventDefault();
    type(text);
  }

  function type(text) {
    var now = performance.now();
    for (var ch of text.replace(/\r\n?/g, '\n')) Module._appform_paste_char(ch.codePointAt(0), now);
    wakeIfAsked();
  }

  function onVisibility() {
    if (!document.hidden) { lastAnimation = 0; horizon = -Infinity; schedule(); }
  }

  function start() {
    canvas = document.getElementById('screen');
    context = canvas.getContext('2d', { alpha: false });
    source = document.createElement('canvas');
    sourceContext = source.getContext('2d');
    scaled = document.createElement('canvas');
    scaledContext = scaled.getContext('2d');
    statusElement = document.getElementById('status');
    saveLink = document.getElementById('save');
    document.getElementById('fullscreen').addEventListener('click', function () { toggleFullscreen(); canvas.focus(); });
    document.getElementById('restart').addEventListener('click', function () {
      Module._appform_restart();
      if (wake) resume();
      canvas.focus();
    });
    canvas.addEventListener('click', function () { canvas.focus(); });
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('paste', onPaste);
    document.addEventListener('visibilitychange', onVisibility);
    if (window.ResizeObserver) new ResizeObserver(resize).observe(canvas);
    window.addEventListener('resize', resize);
    resize();
    canvas.focus();
  }

  return { sleep: sleep, show: show, status: status, file: file, start: start, type: type, stats: stats,
           ready: function () { ready = true; } };
})();

var Module = typeof Module !== 'undefined' ? Module : {};
Module.preRun = (Module.preRun || []).concat([function () { AppformPage.start(); }]);
Module.onRuntimeInitialized = function () { AppformPage.ready(); };
