#!/usr/bin/env python3
# The browser page in a real browser: Debian's chromium, headless, driven by
# selenium, loading build-web/web from a local HTTP server. It fills in the
# form as examples/apply.txt does and checks the picture against the
# headless run's, the downloaded file against the headless run's, the status
# line, and that a resize keeps the picture 4:3. Then it reads applications
# as a member does: files picked with the page's button, one refused with
# the native reader's message, each shown as the native reader shows it,
# keys going on and back, and the CSV download the native reader's CSV.
#
#   web_e2e.py APPFORM_EXE WEB_DIR [SCREENSHOT.png]
#
# Exits 77 (skipped) when chromium or chromedriver is not installed.
import base64
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, '..', 'examples', 'apply.txt')
READER_CORPUS = os.path.join(HERE, '..', 'fuzz', 'reader_corpus')


def find(names, setting):
    if os.environ.get(setting):
        return os.environ[setting]
    for n in names:
        p = shutil.which(n)
        if p:
            return p
    return None


def png_rgb(data):
    """Width, height and rows of (r, g, b) tuples of an 8-bit RGB or RGBA PNG,
    or of a palette PNG of any depth (given as RGB)."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat, w, h, depth, colour, palette = 8, b'', 0, 0, 8, 2, b''
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b'IHDR':
            w, h, depth, colour = struct.unpack('>IIBB', body[:10])
            assert body[12] == 0 and ((depth == 8 and colour in (2, 6)) or
                                      (colour == 3 and depth in (1, 2, 4, 8))), 'unsupported PNG'
        elif kind == b'PLTE':
            palette = body
        elif kind == b'IDAT':
            idat += body
    # Filters work on whole bytes, a pixel's worth apart (a byte below 8 bits).
    step = {2: 3, 6: 4, 3: 1}[colour]
    stride = (w * {2: 24, 6: 32, 3: depth}[colour] + 7) // 8
    raw = zlib.decompress(idat)
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(h):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b = prev[x]
            c = prev[x - step] if x >= step else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    if colour != 3:
        return w, h, [bytes(r) for r in rows], step
    per_byte, mask = 8 // depth, (1 << depth) - 1
    rgb_rows = []
    for line in rows:
        out = bytearray()
        for x in range(w):
            k = (line[x // per_byte] >> ((per_byte - 1 - x % per_byte) * depth)) & mask
            out += palette[3 * k:3 * k + 3]
        rgb_rows.append(bytes(out))
    return w, h, rgb_rows, 3


def example_steps():
    """The example session's keys on the form (examples/apply.txt), in order:
    ('type', text) or ('key', name), from the form's first picture to Esc."""
    steps, on_form = [], False
    for line in open(EXAMPLE):
        words = line.split('#')[0].split(None, 1)
        if not words:
            continue
        verb, what = words[0], (words[1].strip() if len(words) > 1 else '')
        if verb == 'screen' and what == 'form.png':
            on_form = True
        elif verb == 'key' and what == 'Esc':
            break
        elif on_form and verb in ('type', 'key'):
            steps.append((verb, what))
    return steps


def letterbox(js, w, h, picture=(720, 400)):
    """The page's own layout of a picture on a w x h canvas (AppformPage.layout):
    the 4:3 area (x, y, w, h) and the whole multiple k it enlarges by."""
    a = js('return AppformPage.layout(%d, %d, %d, %d)' % (w, h, picture[0], picture[1]))
    return a['x'], a['y'], a['w'], a['h'], a['k']


def cell_means(w, h, rows, ch, x0, y0, aw, ah, cols=80, lines=25):
    """The mean colour of each text cell of the area (x0, y0, aw, ah)."""
    out = []
    for r in range(lines):
        for c in range(cols):
            xa, xb = x0 + c * aw // cols, x0 + (c + 1) * aw // cols
            ya, yb = y0 + r * ah // lines, y0 + (r + 1) * ah // lines
            s = [0, 0, 0]
            n = 0
            for y in range(ya, yb):
                row = rows[y]
                for x in range(xa, xb):
                    s[0] += row[x * ch]
                    s[1] += row[x * ch + 1]
                    s[2] += row[x * ch + 2]
                    n += 1
            out.append(tuple(v / max(n, 1) for v in s))
    return out


# The pixels in which the canvas as it is differs from the same canvas
# painted again whole, in one go (no frame can come between).
REPAINT_DIFF = '''var c = document.getElementById("screen"), g = c.getContext("2d");
  var a = g.getImageData(0, 0, c.width, c.height).data;
  AppformPage.repaint();
  var b = g.getImageData(0, 0, c.width, c.height).data, n = 0;
  for (var i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
  }
  return n;'''


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    exe, web_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    screenshot = sys.argv[3] if len(sys.argv) > 3 else None
    chromium = find(['chromium', 'chromium-browser', 'google-chrome'], 'APPFORM_CHROMIUM')
    driver_path = find(['chromedriver'], 'APPFORM_CHROMEDRIVER')
    if chromium is None or driver_path is None:
        print('web_e2e: chromium or chromedriver not installed; skipped')
        return 77
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    work = tempfile.mkdtemp(prefix='appform-web-')
    # The headless run of the same keys: its file and its form.
    script = open(EXAMPLE).read().replace('screen form.png', 'screen form.png\n')
    subprocess.run([exe, '--headless', EXAMPLE], cwd=work, check=True, stdout=subprocess.DEVNULL)
    expected_file = open(os.path.join(work, 'VtX.ApP'), 'rb').read()
    fw, fh, form_rows, form_ch = png_rgb(open(os.path.join(work, 'filled.png'), 'rb').read())
    assert (fw, fh) == (720, 400)

    sock = socket.socket()
    sock.bind(('127.0.0.1', 0))
    port = sock.getsockname()[1]
    sock.close()
    server = subprocess.Popen([sys.executable, '-m', 'http.server', str(port), '--bind', '127.0.0.1'],
                              cwd=web_dir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    downloads = os.path.join(work, 'downloads')
    os.mkdir(downloads)
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for a in ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--user-data-dir=' + os.path.join(work, 'profile'),
              '--window-size=900,760', '--force-device-scale-factor=1']:
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.add_experimental_option('prefs', {'download.default_directory': downloads,
                                              'download.prompt_for_download': False})
    failures = []

    def check(ok, what):
        print(('ok   ' if ok else 'FAIL ') + what)
        if not ok:
            failures.append(what)

    driver = None
    try:
        for _ in range(50):
            try:
                socket.create_connection(('127.0.0.1', port), 0.2).close()
                break
            except OSError:
                time.sleep(0.1)
        driver = webdriver.Chrome(service=Service(driver_path), options=options)
        driver.execute_cdp_cmd('Page.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})
        driver.get('http://127.0.0.1:%d/index.html' % port)
        js = driver.execute_script

        def wait_for(cond, timeout, what):
            end = time.time() + timeout
            while time.time() < end:
                if js('return ' + cond):
                    return True
                time.sleep(0.05)
            check(False, what)
            return False

        def wait_idle(after_frame, what):
            # The program waits for a key with nothing moving, for half a
            # second on end, past frame `after_frame`.
            end = time.time() + 60
            since = None
            while time.time() < end:
                frame = js('return AppformPage.stats.shows.length ? AppformPage.stats.shows[AppformPage.stats.shows.length-1][0] : -1')
                if js('return Module._appform_at_rest()') and frame > after_frame:
                    since = since or time.time()
                    if time.time() - since >= 0.5:
                        return frame
                else:
                    since = None
                time.sleep(0.05)
            check(False, 'the program comes to rest: ' + what)
            return -1

        wait_for("AppformPage.stats.status === 'press a key'", 20, "status says 'press a key'")
        first = js('return AppformPage.stats.firstFrameMs')
        check(0 <= first <= 300, 'first frame %.0f ms after the page started loading (at most 300)' % first)
        canvas = driver.find_element('id', 'screen')
        check(js('return document.activeElement === document.getElementById("screen")'), 'the page takes focus')
        check(js('return document.getElementById("keys").hidden'), 'no on-screen keys without a touch screen')
        rest = wait_idle(30, 'the intro')
        # Pacing over the fade-in of the intro: shows on consecutive frames.
        pacing = js('''var s=AppformPage.stats.shows, best=null;
          for (var i=0, j=0; i<s.length; i=j) { for (j=i+1; j<s.length && s[j][0]-s[j-1][0]<=2; ++j);
            if (j-i>20 && (!best || j-i>best[1]-best[0])) best=[i,j]; }
          if (!best) return null; var a=s[best[0]], b=s[best[1]-1]; return [(b[1]-a[1])/(b[0]-a[0]), b[0]-a[0]];''')
        if pacing:
            print('pacing: %.4f ms a frame over %d frames' % (pacing[0], pacing[1]))

        actions = ActionChains(driver)
        actions.send_keys(Keys.SPACE).perform()
        wait_for("AppformPage.stats.status === 'running'", 5, "status says 'running' after a key")
        rest = wait_idle(rest + 100, 'the form')
        # The example's answers, typed; the last two pasted, as a candidate
        # might.
        steps = example_steps()
        pasted = [i for i, (verb, _) in enumerate(steps) if verb == 'type'][-2:]
        arrows = {'Down': Keys.ARROW_DOWN, 'Right': Keys.ARROW_RIGHT}
        for i, (verb, what) in enumerate(steps):
            if i in pasted:
                js('AppformPage.type(arguments[0]);', what)
            else:
                ActionChains(driver).send_keys(what if verb == 'type' else arrows[what]).perform()
        rest = wait_idle(rest + 10, 'filled in')

        # Typing and the cursor's blinks repaint only the part of the canvas
        # they change; that must leave it as a whole repaint would.
        off = js(REPAINT_DIFF)
        check(off == 0, 'the canvas after partial paints equals a whole repaint (%d pixels differ)' % off)

        # The form in its colours: each text cell of the canvas against the
        # same cell of the headless frame.
        size = js('var c=document.getElementById("screen"); return [c.width, c.height]')
        png = base64.b64decode(js('return document.getElementById("screen").toDataURL("image/png")').split(',')[1])
        cw, ch_, rows, chn = png_rgb(png)
        x0, y0, aw, ah, _ = letterbox(js, cw, ch_)
        got = cell_means(cw, ch_, rows, chn, x0, y0, aw, ah)
        want = cell_means(fw, fh, form_rows, form_ch, 0, 0, 720, 400)
        worst = max(max(abs(a - b) for a, b in zip(g, w)) for g, w in zip(got, want))
        # The cursor's cell blinks; its row is left to the blink.
        bad = sum(1 for g, w in zip(got, want) if max(abs(a - b) for a, b in zip(g, w)) > 24)
        check(bad <= 2, 'the canvas shows the filled-in form in its colours (%d cells off, worst %.0f)' % (bad, worst))
        bars = [rows[y][x * chn:x * chn + 3] for y in (0, ch_ - 1) for x in (0, cw - 1)]
        check(all(b == b'\0\0\0' for b in bars), 'black bars around the 4:3 picture')
        if screenshot:
            driver.save_screenshot(screenshot)

        # The same with the picture enlarged twice before smoothing, through
        # a few blinks of the cursor; then back to the first size.
        driver.set_window_size(1700, 1300)
        shows = js('return AppformPage.stats.shows.length')
        wait_for('AppformPage.stats.shows.length >= %d' % (shows + 3), 5, 'the cursor blinks')
        k = letterbox(js, *js('var c=document.getElementById("screen"); return [c.width, c.height]'))[4]
        off = js(REPAINT_DIFF)
        check(k == 2 and off == 0, 'enlarged by %d, the canvas after partial paints equals a whole repaint '
              '(%d pixels differ)' % (k, off))

        driver.set_window_size(900, 760)
        time.sleep(0.3)

        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        wait_idle(rest + 10, 'the prompt')
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        wait_for("AppformPage.stats.status === 'VtX.ApP saved'", 30, 'the program ends')
        status = js('return document.getElementById("status").textContent')
        check(status == 'VtX.ApP saved', "status says 'VtX.ApP saved' (%r)" % status)
        result = js('return AppformPage.stats.result')
        check(result == {'exitCode': 0, 'saved': True, 'runError': 0, 'fileName': 'VtX.ApP', 'failedOutputs': []},
              'the program side gives how the run ended as data (%r)' % result)
        check(js('return document.getElementById("share").hidden'), 'no share button where the browser cannot share files')
        got_file = bytes(js('return AppformPage.stats.file') or [])
        golden = open(os.path.join(HERE, 'golden', 'VtX.ApP'), 'rb').read()
        check(expected_file == golden, 'the headless run writes tests/golden/VtX.ApP')
        check(got_file == expected_file, 'the page gives VtX.ApP with the headless run\'s bytes (%d, %d)'
              % (len(got_file), len(expected_file)))
        path = os.path.join(downloads, 'VtX.ApP')
        for _ in range(100):
            if os.path.exists(path):
                break
            time.sleep(0.05)
        check(os.path.exists(path) and open(path, 'rb').read() == expected_file,
              'the downloaded VtX.ApP equals the headless run\'s byte for byte')
        check(js('var a=document.getElementById("save"); return !a.hidden && a.download === "VtX.ApP"'),
              'a link saves it again')
        check(js('return !document.getElementById("restart").hidden'), 'a button starts again')

        # A resize keeps the picture 4:3.
        driver.set_window_size(1300, 700)
        time.sleep(0.5)
        size2 = js('var c=document.getElementById("screen"); return [c.width, c.height]')
        png = base64.b64decode(js('return document.getElementById("screen").toDataURL("image/png")').split(',')[1])
        cw, ch_, rows, chn = png_rgb(png)
        x0, y0, aw, ah, _ = letterbox(js, cw, ch_)
        lit = [x for x in range(cw) if any(rows[y][x * chn:x * chn + 3] != b'\0\0\0' for y in range(0, ch_, 4))]
        check(size2 != size and abs(aw * 3 - ah * 4) <= 4 and lit and lit[0] >= x0 - 1 and lit[-1] <= x0 + aw,
              'a resize to %dx%d keeps the picture 4:3 (%dx%d at %d)' % (size2[0], size2[1], aw, ah, x0))

        js('document.getElementById("restart").click()')
        wait_for("AppformPage.stats.status === 'press a key'", 10, 'starting again shows the intro')
        # Leaving without saving says so.
        for k in (Keys.SPACE, Keys.ESCAPE, Keys.ARROW_RIGHT, Keys.ENTER):
            wait_idle(-1, 'before %r' % k)
            ActionChains(driver).send_keys(k).perform()
        wait_for("AppformPage.stats.status === 'left without saving'", 30, "No: the status says 'left without saving'")

        # Applications read as a member reads them.
        files = os.path.join(work, 'files')
        os.mkdir(files)
        for name, seed in (('first.ApP', 'example'), ('refused.ApP', 'lf_only'), ('second.ApP', 'full_and_high')):
            shutil.copy(os.path.join(READER_CORPUS, seed), os.path.join(files, name))
        native = {}
        for name in ('first', 'second'):
            subprocess.run([exe, '--read', '--headless', name + '.ApP', '--final-screen', name + '.png'], cwd=files,
                           check=True)
            native[name] = png_rgb(open(os.path.join(files, name + '.png'), 'rb').read())
        refusal = subprocess.run([exe, '--read', '--format=csv', 'refused.ApP'], cwd=files,
                                 capture_output=True, text=True).stderr.strip().split(': ', 1)[1]
        native_csv = subprocess.run([exe, '--read', '--format=csv', 'first.ApP', 'second.ApP'], cwd=files,
                                    capture_output=True, check=True).stdout

        def shows(name, what):
            # The canvas, cell by cell, against the native reader's picture.
            wait_idle(-1, what)
            png = base64.b64decode(js('return document.getElementById("screen").toDataURL("image/png")').split(',')[1])
            cw, ch_, rows, chn = png_rgb(png)
            x0, y0, aw, ah, _ = letterbox(js, cw, ch_)
            got = cell_means(cw, ch_, rows, chn, x0, y0, aw, ah)
            w, h, want_rows, want_ch = native[name]
            want = cell_means(w, h, want_rows, want_ch, 0, 0, w, h)
            bad = sum(1 for g, wv in zip(got, want) if max(abs(a - b) for a, b in zip(g, wv)) > 24)
            check(bad <= 2, '%s: the page shows %s.ApP as the native reader does (%d cells off)' % (what, name, bad))

        button = driver.find_element('id', 'read')
        check(button.tag_name == 'button' and button.text == 'read applications', 'a labelled button reads applications')
        driver.find_element('id', 'read-files').send_keys('\n'.join(
            os.path.join(files, n) for n in ('first.ApP', 'refused.ApP', 'second.ApP')))
        wait_for("AppformPage.stats.showing === 'first.ApP (1 of 2) - any key: next, Esc: leave'", 10,
                 'the first application shows, its name and the keys in the status line')
        status = js('return AppformPage.stats.status')
        check(js('return document.title') == 'appform - first.ApP (1 of 2) - any key: next, Esc: leave',
              'the page\'s title names the file (%r)' % js('return document.title'))
        check(js('return AppformPage.stats.refused') == [refusal] and
              js('return document.getElementById("messages").textContent') == refusal and
              js('return document.getElementById("messages").getAttribute("aria-live")') == 'polite',
              'the refused file is told with the native reader\'s message (%r)' % js('return AppformPage.stats.refused'))
        shows('first', 'picked')
        ActionChains(driver).send_keys('x').perform()
        wait_for("AppformPage.stats.showing.indexOf('second.ApP (2 of 2)') === 0", 10, 'a letter goes on to the next')
        shows('second', 'after a letter')
        ActionChains(driver).send_keys(Keys.ARROW_LEFT).perform()
        wait_for("AppformPage.stats.showing.indexOf('first.ApP (1 of 2)') === 0", 10, 'Left goes back')
        shows('first', 'back again')
        js('document.getElementById("read-next").click()')
        wait_for("AppformPage.stats.showing.indexOf('second.ApP (2 of 2)') === 0", 10, 'the next button goes on')
        check(js('return document.getElementById("read-next").disabled'), 'no next button on the last')

        csv_link = js('var a=document.getElementById("read-csv"); return a.hidden ? null : [a.download, a.textContent]')
        check(csv_link == ['applications.csv', 'download all 2 as CSV'], 'a link downloads them as CSV (%r)' % csv_link)
        js('document.getElementById("read-csv").click()')
        path = os.path.join(downloads, 'applications.csv')
        for _ in range(100):
            if os.path.exists(path) and os.path.getsize(path) > 0:
                break
            time.sleep(0.05)
        check(os.path.exists(path) and open(path, 'rb').read() == native_csv,
              'the CSV is the native reader\'s byte for byte')
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        wait_for("AppformPage.stats.showing === '' && AppformPage.stats.status === 'press a key'", 10,
                 'Esc leaves the applications for a fresh form')
        check(js('return document.getElementById("reading").hidden && document.title === "appform"'),
              'the buttons for the applications go, the title is the page\'s again')
        check(not os.path.exists(os.path.join(downloads, 'VtX.ApP (1)')) and
              js('return AppformPage.stats.file') == list(expected_file), 'reading wrote no file')

        # Floods: 100,000 key-downs in one task, then a paste of 40 million
        # characters. The page keeps working, holds no more keys than the
        # machine would (the rest left out, and said so), and its memory
        # stays where it was.
        js('document.getElementById("restart").click()')
        wait_for("AppformPage.stats.status === 'press a key'", 10, 'started again for the floods')
        wait_idle(-1, 'the intro before the floods')
        ActionChains(driver).send_keys(Keys.SPACE).perform()
        wait_idle(-1, 'the form before the floods')
        memory = js('return AppformPage.memory()')
        js("""for (var i = 0; i < 100000; i++)
                document.dispatchEvent(new KeyboardEvent('keydown', {code: 'KeyA', key: 'a', bubbles: true}));""")
        wait_for("AppformPage.stats.discarded >= 100000 - 65536", 10, 'the key-downs beyond the bound are left out')
        status = js('return AppformPage.stats.status')
        check('keys were discarded' in status, 'the status says keys were left out (%r)' % status)
        js("""var d = new DataTransfer(); d.setData('text/plain', 'x'.repeat(40 * 1000 * 1000));
              document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: d, bubbles: true}));""")
        wait_for("AppformPage.stats.discarded >= 40 * 1000 * 1000", 20, 'the paste beyond the bound is left out')
        shows = js('return AppformPage.stats.shows.length')
        wait_for('AppformPage.stats.shows.length > %d' % (shows + 5), 10, 'the page keeps showing frames after the floods')
        grown = js('return AppformPage.memory()') - memory
        check(grown <= 4 * 1024 * 1024, "the program's memory grew by %d bytes in the floods" % grown)
        wait_for("AppformPage.stats.reader.indexOf('Handle: ' + 'a'.repeat(20)) >= 0", 30,
                 'the keys that were let in reach the program (the handle full of them)')
    finally:
        if driver is not None:
            driver.quit()
        server.kill()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print('web_e2e: %d checks failed' % len(failures))
        return 1
    print('web_e2e: all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
