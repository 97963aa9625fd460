// The calls the program's side makes into the page (see page.js).
mergeInto(LibraryManager.library, {
  appform_now_ms: function () { return performance.now(); },
  appform_wait__deps: ['$Asyncify'],
  appform_wait: function (deadline, interruptible) {
    return Asyncify.handleSleep(function (wakeUp) { AppformPage.sleep(deadline, interruptible !== 0, wakeUp); });
  },
  appform_show: function (ptr, width, height, frame, x, y, w, h) {
    AppformPage.show(HEAPU8.subarray(ptr, ptr + width * height * 4), width, height, frame, x, y, w, h);
  },
  appform_status: function (text) { AppformPage.status(UTF8ToString(text), false); },
  appform_ended: function (exitCode, saved, runError, fileName, failedOutputs) {
    var failed = UTF8ToString(failedOutputs);
    AppformPage.ended({ exitCode: exitCode, saved: saved !== 0, runError: runError, fileName: UTF8ToString(fileName),
                        failedOutputs: failed ? failed.split('\n') : [] });
  },
  appform_words: function (stage, words) { AppformPage.words(UTF8ToString(stage), UTF8ToString(words)); },
  appform_showing: function (title, index, count) { AppformPage.showing(UTF8ToString(title), index, count); },
  appform_file: function (name, ptr, size) { AppformPage.file(UTF8ToString(name), HEAPU8.slice(ptr, ptr + size)); },
});
