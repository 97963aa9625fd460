// The page around the machine: the canvas, the clock and the waits, the
// keyboard and paste, the on-screen keys and the device's own keyboard, the
// screen in words for screen readers, full screen, the file as a download
// or through the device's share sheet.
var AppformPage = (function () {
  'use strict';
  var canvas, context, source, sourceContext, scaled, scaledContext, statusElement, saveLink;
  var readerElement, typing, shareButton, keysShown = false, composing = false;
  var spoken = { stage: '', words: '' };
  var sharedFile = null;
  var image = null;           // the latest frame, at the machine's size
  var painted = '';           // the canvas's and the picture's sizes when last painted whole
  var wake = null, deadline = 0, interruptible = false, timer = 0, animation = 0;
  var byTimer = false, afterSleep = false;
  var horizon = -Infinity;    // frames due before this are shown by the coming refresh
  var lastAnimation = 0, refresh = 1000 / 60;
  var ready = false;
  var stats = { firstFrameMs: -1, shows: [], file: null, status: '', reader: '', readerUpdates: 0, pressed: 0,
                discarded: 0, showing: '', refused: [], csv: null, result: null };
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
  // At rest the program sleeps until the cursor's next blink, and the frame
  // after such a sleep is a single one: those wait on a timer to the end,
  // as an animation frame each refresh would keep the browser producing
  // frames all the time for a few pixels a quarter second.
  function schedule() {
    if (!wake || document.hidden) return;
    var left = deadline - performance.now();
    if (byTimer) {
      timer = setTimeout(function () {
        timer = 0;
        work.timers++;
        if (!document.hidden) resume();
      }, Math.max(0, Math.ceil(left)));
      return;
    }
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
    byTimer = canBeWoken || afterSleep;
    afterSleep = canBeWoken;
    schedule();
  }

  // Where a picture of pictureWidth x pictureHeight goes on a canvas of
  // width x height, by the window's rule: the largest centred 4:3 area
  // {x, y, w, h}, and k, the whole multiple the picture is enlarged by
  // without smoothing before it is smoothed to the area. Tests ask the page
  // for it rather than working it out again.
  function pictureLayout(width, height, pictureWidth, pictureHeight) {
    var a = { x: 0, y: 0, w: width, h: height, k: 1 };
    if (width * 3 > height * 4) { a.w = Math.floor((height * 4 + 1) / 3); a.x = Math.floor((width - a.w) / 2); }
    else { a.h = Math.floor((width * 3 + 2) / 4); a.y = Math.floor((height - a.h) / 2); }
    if (pictureWidth > 0 && pictureHeight > 0) {
      a.k = Math.max(1, Math.min(Math.floor(a.w / pictureWidth), Math.floor(a.h / pictureHeight)));
    }
    return a;
  }

  // The picture by pictureLayout(), black bars around it.
  // With `part` ({x, y, w, h} of the picture) only the lines that part
  // reaches are painted again: the same draws, clipped, so that the canvas
  // is what a whole repaint would make it, for a fraction of the work. The
  // clip spans whole lines: the browser steps along a line from its first
  // pixel, and a line begun elsewhere can land a pixel on other samples.
  function paint(part) {
    if (!image) return;
    var w = canvas.width, h = canvas.height;
    var area = pictureLayout(w, h, image.width, image.height);
    var aw = area.w, ah = area.h, ax = area.x, ay = area.y, k = area.k;
    var layout = [w, h, image.width, image.height, k].join();
    if (layout !== painted) part = null;
    painted = layout;
    if (!part) {
      context.fillStyle = '#000';
      context.fillRect(0, 0, w, h);
    }
    if (aw <= 0 || ah <= 0) return;
    // Enlarged by 1 the picture is its own enlargement.
    var picture = source;
    if (k > 1) {
      if (scaled.width !== image.width * k || scaled.height !== image.height * k) {
        scaled.width = image.width * k;
        scaled.height = image.height * k;
      }
      scaledContext.imageSmoothingEnabled = false;
      clipped(scaledContext, part && [0, part.y * k, scaled.width, part.h * k], function () {
        scaledContext.drawImage(source, 0, 0, scaled.width, scaled.height);
      });
      picture = scaled;
    }
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';
    var box = null;
    if (part) {
      // A line of the enlargement reaches the canvas lines around where it
      // lands (bilinear smoothing): a margin of two on either side.
      var fy = ah / picture.height;
      var y0 = Math.max(ay, Math.floor(ay + (part.y * k - 2) * fy) - 2);
      var y1 = Math.min(ay + ah, Math.ceil(ay + ((part.y + part.h) * k + 2) * fy) + 2);
      box = [ax, y0, aw, y1 - y0];
    }
    clipped(context, box, function () { context.drawImage(picture, ax, ay, aw, ah); });
  }

  // A draw, limited to the whole pixels of `box` ([x, y, w, h]) if there is one.
  function clipped(g, box, draw) {
    if (!box) { draw(); return; }
    g.save();
    g.beginPath();
    g.rect(box[0], box[1], box[2], box[3]);
    g.clip();
    draw();
    g.restore();
  }

  // The picture is whole in `rgba`; only (x, y, w, h) changed since the last.
  function show(rgba, width, height, frame, x, y, w, h) {
    var started = performance.now();
    var part = { x: x, y: y, w: w, h: h };
    if (!image || image.width !== width || image.height !== height) {
      image = new ImageData(width, height);
      source.width = width;
      source.height = height;
      part = { x: 0, y: 0, w: width, h: height };
    }
    var stride = width * 4;
    image.data.set(rgba.subarray(part.y * stride, (part.y + part.h) * stride), part.y * stride);
    sourceContext.putImageData(image, 0, 0, part.x, part.y, part.w, part.h);
    paint(part);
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

  function status(text, ended) {
    stats.status = text;
    document.getElementById('status').textContent = text;
    document.getElementById('restart').hidden = !ended;
    if (!ended) document.getElementById('share').hidden = true;
  }

  // How a run ended, as the program's side gives it ({exitCode, saved,
  // runError (0 for none), fileName, failedOutputs}), and the one place its
  // sentence for the status line is made, in the words of someone who
  // applies. The result stays in stats for tests.
  function ended(result) {
    var text;
    if (result.runError) text = 'Runtime error ' + result.runError;
    else if (result.exitCode !== 0) text = 'ended with exit code ' + result.exitCode;
    else text = result.saved ? result.fileName + ' saved' : 'left without saving';
    if (result.failedOutputs.length) text += '; not written: ' + result.failedOutputs.join('; ');
    stats.result = result;
    status(text, true);
  }

  // What a screen reader is to say: the stage when it changes, then the
  // words of the cursor's line (host/common/screen_words.h).
  var stageWords = {
    intro: 'Intro picture: the vANTORiX logo with a call to join. Press a key or tap the picture.',
    form: 'The application form.',
    prompt: 'The prompt.',
    'closing screen': 'The closing screen.'
  };
  function words(stage, text) {
    var said = text;
    if (stage !== spoken.stage && stageWords[stage]) said = stageWords[stage] + (text ? ' ' + text : '');
    spoken.stage = stage;
    spoken.words = text;
    if (!said) return;
    stats.reader = said;
    stats.readerUpdates++;
    readerElement.textContent = said;
  }

  function file(name, bytes) {
    stats.file = Array.from(bytes);
    if (saveLink.href) URL.revokeObjectURL(saveLink.href);
    saveLink.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    saveLink.download = name;
    saveLink.textContent = 'save ' + name + ' again';
    saveLink.hidden = false;
    saveLink.click();
    // Where the device can hand files to mail or a messenger, a button does
    // (sharing needs the user's own tap).
    sharedFile = null;
    try {
      var f = new File([bytes], name, { type: 'application/octet-stream' });
      if (navigator.canShare && navigator.canShare({ files: [f] })) sharedFile = f;
    } catch (e) { sharedFile = null; }
    shareButton.hidden = !sharedFile;
  }

  // ---- Reading applications: files dropped on the page or picked with its
  // button, checked and shown one after the other as the filled form (the
  // program run on the keys that fill it in), and given back as one CSV.
  // Only as much of a file is looked at as the form can write, and a bit.
  var MOST_FILE_BYTES = 65536;

  function readFiles(list) {
    var files = Array.prototype.slice.call(list || []);
    if (!files.length || !ready) return;
    status('reading ' + files.length + (files.length === 1 ? ' file' : ' files'), false);
    Promise.all(files.map(function (f) { return f.slice(0, MOST_FILE_BYTES + 1).arrayBuffer(); })).then(function (buffers) {
      Module._appform_read_begin();
      var refused = [];
      buffers.forEach(function (buffer, i) {
        var bytes = new Uint8Array(buffer);
        var nameSize = (files[i].name.length << 2) + 1;
        var name = Module._malloc(nameSize), data = Module._malloc(Math.max(1, bytes.length));
        stringToUTF8(files[i].name, name, nameSize);
        HEAPU8.set(bytes, data);
        if (!Module._appform_read_file(name, data, bytes.length)) refused.push(UTF8ToString(Module._appform_read_message()));
        Module._free(name);
        Module._free(data);
      });
      var messages = document.getElementById('messages');
      messages.textContent = '';
      refused.forEach(function (m) {
        var item = document.createElement('li');
        item.textContent = m;
        messages.appendChild(item);
      });
      messages.hidden = !refused.length;
      stats.refused = refused;
      var taken = files.length - refused.length;
      var csvLink = document.getElementById('read-csv');
      if (csvLink.href) URL.revokeObjectURL(csvLink.href);
      csvLink.hidden = true;
      if (taken > 0) {
        stats.csv = UTF8ToString(Module._appform_read_csv());
        csvLink.href = URL.createObjectURL(new Blob([stats.csv], { type: 'text/csv;charset=utf-8' }));
        csvLink.download = 'applications.csv';
        csvLink.textContent = 'download ' + (taken === 1 ? 'it' : 'all ' + taken) + ' as CSV';
        csvLink.hidden = false;
        Module._appform_read_show();
        wakeIfAsked();
      }
      var said = taken + (taken === 1 ? ' application read' : ' applications read');
      if (refused.length) said += ', ' + refused.length + ' refused: ' + refused.join('; ');
      status(said, false);
      canvas.focus({ preventScroll: true });
    });
  }

  // The program shows an application (`title` its name and what the keys
  // do), or none any more (empty).
  function showing(title, index, count) {
    stats.showing = title;
    document.getElementById('reading').hidden = !title;
    document.getElementById('read-back').disabled = index === 0;
    document.getElementById('read-next').disabled = index + 1 >= count;
    document.title = title ? 'appform - ' + title : 'appform';
    if (title) status(title, false);
    else status('press a key', false);
  }

  function readingGo(where) {
    Module._appform_showing_go(where);
    wakeIfAsked();
    canvas.focus({ preventScroll: true });
  }

  function share() {
    if (!sharedFile) return;
    navigator.share({ files: [sharedFile], title: sharedFile.name }).catch(function () {});
  }

  function toggleFullscreen() {
    var screen = document.getElementById('screen-box');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screen.requestFullscreen) screen.requestFullscreen();
  }

  function wakeIfAsked() {
    if (wake && interruptible && Module._appform_woken()) resume();
  }

  // Keys on their way to the program: queued here and handed over once the
  // events of a task are done, in one go, so that a flood of events never
  // runs the program once an event. No more wait than the machine itself
  // would keep (pc::Machine::kMaxPendingKeys); what is over is left out and
  // said so.
  var MOST_KEYS_WAITING = 65536;
  var queued = [], flushing = false, discarded = 0;

  function queueKey(word, received) {
    if (queued.length >= 2 * MOST_KEYS_WAITING) { discarded++; }
    else queued.push(word, received);
    if (!flushing) {
      flushing = true;
      Promise.resolve().then(handOver);
    }
  }

  function handOver() {
    flushing = false;
    var room = Module._appform_key_room();
    for (var i = 0; i < queued.length; i += 2) {
      if (room-- > 0) Module._appform_key(queued[i], queued[i + 1]);
      else discarded++;
    }
    queued = [];
    if (discarded > 0) {
      stats.discarded += discarded;
      status(UTF8ToString(Module._appform_discarded_note(discarded)), false);
      discarded = 0;
    }
    wakeIfAsked();
  }

  // What a key gives the PC (appform_key_word), called directly: ccall hands
  // back a promise while the program sleeps, whatever the function.
  function keyWord(code, key, mods) {
    var sp = stackSave();
    var size = (code.length << 2) + 1;
    var text = stackAlloc(size);
    stringToUTF8(code, text, size);
    var word = Module._appform_key_word(text, key, mods);
    stackRestore(sp);
    return word;
  }

  // A PC key by its KeyboardEvent.code (and what it types, if anything),
  // with no modifiers: what the physical key sends.
  function press(code, key) {
    if (!ready) return;
    stats.pressed++;
    var word = keyWord(code, key || 0, 0);
    if (word >= 0) queueKey(word, performance.now());
  }

  // Device keyboards often leave KeyboardEvent.code empty for the keys that
  // type nothing; their key names them.
  var namedKeys = { Backspace: 1, Enter: 1, Escape: 1, Tab: 1, ArrowUp: 1, ArrowDown: 1, ArrowLeft: 1, ArrowRight: 1,
                    Home: 1, End: 1, PageUp: 1, PageDown: 1, Insert: 1, Delete: 1 };

  function onKeyDown(e) {
    if (!ready) return;
    // An input method at work (Android keyboards say 229 for every key):
    // what it types comes as input to the typing field.
    if (e.isComposing || e.keyCode === 229) return;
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
    var code = e.code || (namedKeys[e.key] ? e.key : '');
    var word = keyWord(code, key, mods);
    if (word === -1) return;  // the browser's
    e.preventDefault();
    if (word >= 0) queueKey(word, performance.now());
  }

  function onPaste(e) {
    if (!ready) return;
    var text = (e.clipboardData || window.clipboardData).getData('text');
    e.preventDefault();
    type(text);
  }

  // Text typed or pasted, character by character (CR LF and CR as Enter).
  // Only as much is looked at as can wait for the program; the rest of a
  // huge paste is counted, not kept.
  function type(text) {
    var now = performance.now();
    var room = Math.max(0, Module._appform_key_room() - queued.length / 2);
    for (var i = 0; i < text.length; i++) {
      var cp = text.codePointAt(i);
      if (cp > 0xFFFF) i++;
      if (cp === 13 && text.charCodeAt(i + 1) === 10) continue;
      if (room === 0) { discarded++; continue; }
      var word = Module._appform_char_word(cp);
      if (word >= 0) { room--; queueKey(word, now); }
    }
    if (discarded > 0 && !flushing) { flushing = true; Promise.resolve().then(handOver); }
  }

  // The typing field: what the device's keyboard or an input method types
  // goes to the program character by character and leaves the field empty,
  // so a long answer never weighs on it. A composition is taken whole when
  // it ends.
  function takeTyped() {
    if (composing) return;
    var text = typing.value;
    typing.value = '';
    if (text && ready) type(text);
  }

  function onBeforeInput(e) {
    if (composing || e.isComposing) return;
    var t = e.inputType;
    if (t === 'deleteContentBackward') { e.preventDefault(); press('Backspace'); }
    else if (t === 'insertLineBreak' || t === 'insertParagraph') { e.preventDefault(); press('Enter'); }
  }

  function setKeysShown(on) {
    keysShown = on;
    document.body.classList.toggle('with-keys', on);
    document.getElementById('keys').hidden = !on;
    document.getElementById('show-keys').setAttribute('aria-pressed', on ? 'true' : 'false');
    resize();
  }

  // The IBM AT keyboard's own repeat: half a second, then 10.9 a second.
  var REPEAT_DELAY_MS = 500, REPEAT_EVERY_MS = 1000 / 10.9;

  // A key of the on-screen row: pressed as it is touched, repeated while
  // held, never taking the focus (which would close the device's keyboard),
  // never scrolling or zooming. A click without a touch (a screen reader's
  // double tap, a switch) presses it once.
  function bindKey(button, action) {
    var timer = 0, touched = false;
    function stop() { if (timer) clearTimeout(timer); timer = 0; button.classList.remove('down'); }
    button.addEventListener('pointerdown', function (e) {
      e.preventDefault();
      touched = true;
      stop();
      button.classList.add('down');
      if (button.setPointerCapture) { try { button.setPointerCapture(e.pointerId); } catch (x) { /* already gone */ } }
      action();
      if (!button.dataset.code) return;
      timer = setTimeout(function again() { action(); timer = setTimeout(again, REPEAT_EVERY_MS); }, REPEAT_DELAY_MS);
    });
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function (t) { button.addEventListener(t, stop); });
    button.addEventListener('click', function (e) {
      e.preventDefault();
      if (touched) { touched = false; return; }
      action();
    });
    button.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  }

  function toggleTyping() {
    if (document.activeElement === typing) { typing.blur(); canvas.focus({ preventScroll: true }); }
    else typing.focus({ preventScroll: true });
  }

  // The picture: in the intro a tap is a key press; on the text screen it
  // brings the keys up.
  function onPicturePointer(e) {
    if (e.pointerType !== 'mouse') e.preventDefault();
    else canvas.focus({ preventScroll: true });
    if (!ready) return;
    if (Module._appform_graphics()) press('Space', 0x20);
    else if (e.pointerType !== 'mouse' && !keysShown) setKeysShown(true);
  }

  function onVisibility() {
    if (!document.hidden) { lastAnimation = 0; horizon = -Infinity; schedule(); }
  }

  function start() {
    canvas = document.getElementById('screen');
    // Drawn outside the page's own paint cycle (the canvas goes to the
    // display without a pass through the page's compositor): for a blinking
    // cursor that halves what the browser spends. Where that tears or
    // flickers, index.html?sync draws in step with the page.
    var synchronized = /[?&]sync(&|$)/.test(location.search);
    context = canvas.getContext('2d', { alpha: false, desynchronized: !synchronized });
    source = document.createElement('canvas');
    sourceContext = source.getContext('2d');
    scaled = document.createElement('canvas');
    scaledContext = scaled.getContext('2d');
    statusElement = document.getElementById('status');
    saveLink = document.getElementById('save');
    readerElement = document.getElementById('reader');
    typing = document.getElementById('typing');
    shareButton = document.getElementById('share');
    shareButton.addEventListener('click', share);
    var keyButtons = document.querySelectorAll('#keys button');
    for (var i = 0; i < keyButtons.length; i++) {
      (function (b) {
        bindKey(b, b.dataset.code ? function () { press(b.dataset.code); } : toggleTyping);
      })(keyButtons[i]);
    }
    document.getElementById('show-keys').addEventListener('click', function () { setKeysShown(!keysShown); });
    typing.addEventListener('beforeinput', onBeforeInput);
    typing.addEventListener('input', function (e) { if (!e.isComposing) takeTyped(); });
    typing.addEventListener('compositionstart', function () { composing = true; });
    typing.addEventListener('compositionend', function () { composing = false; takeTyped(); });
    canvas.addEventListener('pointerdown', onPicturePointer);
    // A touch screen, or a pointer as coarse as a finger: the keys from the start.
    var coarse = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
    setKeysShown(coarse || navigator.maxTouchPoints > 0);
    document.addEventListener('touchstart', function () { if (!keysShown) setKeysShown(true); }, { passive: true, once: true });
    document.getElementById('fullscreen').addEventListener('click', function () { toggleFullscreen(); canvas.focus(); });
    document.getElementById('restart').addEventListener('click', function () {
      Module._appform_restart();
      if (wake) resume();
      canvas.focus();
    });
    var picker = document.getElementById('read-files');
    document.getElementById('read').addEventListener('click', function () { picker.value = ''; picker.click(); });
    picker.addEventListener('change', function () { readFiles(picker.files); });
    document.getElementById('read-next').addEventListener('click', function () { readingGo(1); });
    document.getElementById('read-back').addEventListener('click', function () { readingGo(2); });
    document.getElementById('read-leave').addEventListener('click', function () { readingGo(3); });
    var carriesFiles = function (e) { return e.dataTransfer && Array.prototype.indexOf.call(e.dataTransfer.types, 'Files') >= 0; };
    document.addEventListener('dragover', function (e) {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
      document.body.classList.add('dropping');
    });
    document.addEventListener('dragleave', function () { document.body.classList.remove('dropping'); });
    document.addEventListener('drop', function (e) {
      document.body.classList.remove('dropping');
      if (!carriesFiles(e)) return;
      e.preventDefault();
      readFiles(e.dataTransfer.files);
    });
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('paste', onPaste);
    document.addEventListener('visibilitychange', onVisibility);
    if (window.ResizeObserver) new ResizeObserver(resize).observe(canvas);
    window.addEventListener('resize', resize);
    resize();
    canvas.focus({ preventScroll: true });
  }

  // repaint: the whole canvas painted again (tests compare it with what the
  // partial paints left).
  return { sleep: sleep, show: show, status: status, ended: ended, words: words, file: file, start: start, type: type, stats: stats,
           showing: showing, readFiles: readFiles, layout: pictureLayout,
           repaint: function () { paint(); },
           // The program's memory in bytes (tests that flood the page).
           memory: function () { return HEAPU8.length; },
           ready: function () { ready = true; } };
})();

var Module = typeof Module !== 'undefined' ? Module : {};
Module.preRun = (Module.preRun || []).concat([function () { AppformPage.start(); }]);
Module.onRuntimeInitialized = function () { AppformPage.ready(); };
// A page that cannot start says why where the applicant looks, not only in
// the browser's console.
Module.onAbort = function (what) { AppformPage.status('the program could not start: ' + what, false); };
