#!/usr/bin/env python3
# The browser page as an applicant without a physical keyboard uses it, in
# Debian's headless chromium: a phone held upright and sideways (touch
# emulation, taps as touch events, typing as text inserted into the focused
# field, never a key event), what a screen reader is told (read from the
# accessibility tree), the page kept for use with no network and a new
# version taken at the next load, the one-file page from disk, and the
# multi-file page from disk saying why it cannot start.
#
#   web_mobile_e2e.py APPFORM_EXE WEB_DIR
#
# Exits 77 (skipped) when chromium or chromedriver is not installed.
import base64
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from web_e2e import find, letterbox  # noqa: E402

PACKAGE = os.path.join(HERE, '..', 'host', 'web', 'package.py')

# The phone's answers, one of them with a composed character: what is typed
# into an item, or 'Right' for a choice moved on; each item ends with Down.
ANSWERS = [('Quill',), ('Jos', 'compose', ' Doe'), ('Right',), ('Right',), ('5',), ('3',), ('none yet',),
           ('Kelvor',), ('Right', 'Right', 'Right', 'Right'), ('C and assembler',), ('demos and intros',),
           ('4 years',), ('I want to code with the best',), ('and learn from the',), ('masters of the scene',)]
# What a screen reader is to hear on each item once it is filled in.
HEARD = ['Handle: Quill', 'Real Name: Jos\u00e9 Doe', 'Age: <18, 18-25 selected, >25', 'Sex: Male, Female selected',
         'Years of BBSing: 5', 'Years of tradeing: 3', 'Other groups you are member of: none yet',
         'References: Kelvor', 'Job: Courier, Sysop, Supplier, Cracker, Coder selected, Artist',
         'What language do u code in : C and assembler', 'What do u code (demos,appz): demos and intros',
         'Your expiriences (years...): 4 years', 'Why do u want to join: I want to code with the best',
         ': and learn from the', ': masters of the scene']


def headless_file(exe, script, work):
    d = tempfile.mkdtemp(dir=work)
    path = os.path.join(d, 'script.txt')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(script)
    subprocess.run([exe, '--headless', path], cwd=d, check=True, stdout=subprocess.DEVNULL)
    return open(os.path.join(d, 'VtX.ApP'), 'rb').read()


def phone_script():
    lines = ['settle', 'key Space', 'settle']
    for answer in ANSWERS:
        for part in answer:
            if part == 'Right':
                lines.append('key Right')
            elif part == 'compose':
                lines.append('type \u00e9')
            else:
                lines.append('type ' + part)
        lines.append('key Down')
    return '\n'.join(lines + ['settle', 'key Esc', 'settle', 'key Enter', 'settle']) + '\n'


class Server:
    def __init__(self, root):
        self.root = root
        s = socket.socket()
        s.bind(('127.0.0.1', 0))
        self.port = s.getsockname()[1]
        s.close()
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen([sys.executable, '-m', 'http.server', str(self.port), '--bind', '127.0.0.1'],
                                     cwd=self.root, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(('127.0.0.1', self.port), 0.2).close()
                return
            except OSError:
                time.sleep(0.05)

    def stop(self):
        if self.proc:
            self.proc.kill()
            self.proc.wait()
            self.proc = None

    def url(self, name='index.html'):
        return 'http://127.0.0.1:%d/%s' % (self.port, name)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    exe, web_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    chromium = find(['chromium', 'chromium-browser', 'google-chrome'], 'APPFORM_CHROMIUM')
    driver_path = find(['chromedriver'], 'APPFORM_CHROMEDRIVER')
    if chromium is None or driver_path is None:
        print('web_mobile_e2e: chromium or chromedriver not installed; skipped')
        return 77
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    work = tempfile.mkdtemp(prefix='appform-web-mobile-')
    phone_file = headless_file(exe, phone_script(), work)
    empty_file = headless_file(exe, 'settle\nkey Space\nsettle\nkey Esc\nsettle\nkey Enter\nsettle\n', work)
    # The page is served from a copy, so that a new version can be published.
    site = os.path.join(work, 'site')
    shutil.copytree(web_dir, site)
    # Published an hour ago, as on a host that sends no caching headers: the
    # browser may then keep the page for minutes unless it is asked past that.
    an_hour_ago = time.time() - 3600
    for root, _, names in os.walk(site):
        for name in names:
            os.utime(os.path.join(root, name), (an_hour_ago, an_hour_ago))
    server = Server(site)
    server.start()
    downloads = os.path.join(work, 'downloads')
    os.mkdir(downloads)
    failures = []

    def check(ok, what):
        print(('ok   ' if ok else 'FAIL ') + what)
        if not ok:
            failures.append(what)
        return ok

    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for a in ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--user-data-dir=' + os.path.join(work, 'profile'),
              '--window-size=900,900']:
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.add_experimental_option('prefs', {'download.default_directory': downloads,
                                              'download.prompt_for_download': False})
    driver = None
    try:
        driver = webdriver.Chrome(service=Service(driver_path), options=options)
        cdp = driver.execute_cdp_cmd
        js = driver.execute_script
        cdp('Page.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})

        def wait_for(cond, timeout, what):
            end = time.time() + timeout
            while time.time() < end:
                if js('return ' + cond):
                    return True
                time.sleep(0.05)
            return check(False, what)

        def wait_rest(what):
            # At rest, waiting for a key with nothing moving, for a quarter second on end.
            end = time.time() + 60
            since = None
            while time.time() < end:
                if js('return !!(window.Module && Module._appform_at_rest && Module._appform_at_rest())'):
                    since = since or time.time()
                    if time.time() - since >= 0.25:
                        return True
                else:
                    since = None
                time.sleep(0.03)
            return check(False, 'the program comes to rest: ' + what)

        def centre(selector):
            r = js('var r=document.querySelector(arguments[0]).getBoundingClientRect();'
                   'return [r.left+r.width/2, r.top+r.height/2]', selector)
            return {'x': r[0], 'y': r[1]}

        def touch(selector, hold=0.0):
            p = centre(selector)
            cdp('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [p]})
            if hold:
                time.sleep(hold)
            cdp('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})

        def key(name):
            touch('#keys button[aria-label="%s"]' % name)

        def reader():
            # What the live region holds, as a screen reader gets it.
            cdp('DOM.enable', {})
            root = cdp('DOM.getDocument', {})['root']['nodeId']
            node = cdp('DOM.querySelector', {'nodeId': root, 'selector': '#reader'})['nodeId']
            backend = cdp('DOM.describeNode', {'nodeId': node})['node']['backendNodeId']
            nodes = cdp('Accessibility.getFullAXTree', {})['nodes']
            by_id = {n['nodeId']: n for n in nodes}
            live = [n for n in nodes if n.get('backendDOMNodeId') == backend]
            if not live:
                return None
            texts = []

            def walk(n):
                if n.get('role', {}).get('value') == 'StaticText':
                    texts.append(n.get('name', {}).get('value', ''))
                for c in n.get('childIds', []):
                    if c in by_id:
                        walk(by_id[c])
            walk(live[0])
            return ' '.join(texts)

        def ax_role_and_name(selector):
            root = cdp('DOM.getDocument', {})['root']['nodeId']
            node = cdp('DOM.querySelector', {'nodeId': root, 'selector': selector})['nodeId']
            got = cdp('Accessibility.getPartialAXTree', {'nodeId': node, 'fetchRelatives': False})['nodes'][0]
            return got.get('role', {}).get('value'), got.get('name', {}).get('value')

        def heard(text, what):
            end = time.time() + 5
            got = None
            while time.time() < end:
                got = reader()
                if got and text in got:
                    return check(True, 'a screen reader hears %r: %s' % (text, what))
                time.sleep(0.05)
            return check(False, 'a screen reader hears %r: %s (it hears %r)' % (text, what, got))

        def layout(orientation):
            g = js('''var c=document.getElementById("screen"), k=document.getElementById("keys");
              var r=c.getBoundingClientRect(), q=k.getBoundingClientRect(), b=[].map.call(k.querySelectorAll("button"),
              function(x){var e=x.getBoundingClientRect(); return [e.left,e.top,e.width,e.height];});
              return {vw: innerWidth, vh: innerHeight, sw: document.documentElement.scrollWidth,
                sh: document.documentElement.scrollHeight, c: [r.left, r.top, r.width, r.height, c.width, c.height],
                k: [q.left, q.top, q.width, q.height], b: b, hidden: k.hidden};''')
            check(not g['hidden'], orientation + ': the keys are shown on a touch screen')
            check(all(w >= 44 and h >= 44 for _, _, w, h in g['b']) and len(g['b']) == 8,
                  orientation + ': eight keys, each at least 44 CSS pixels (%s)'
                  % sorted(set((round(w), round(h)) for _, _, w, h in g['b'])))
            check(g['sw'] <= g['vw'] and g['sh'] <= g['vh'], orientation + ': the page does not scroll')
            cx, cy, cw, ch, pw, ph = g['c']
            # The painted picture: the 4:3 area of the canvas, in CSS pixels.
            x0, y0, aw, ah, _ = letterbox(js, pw, ph)
            sx, sy = cw / pw, ch / ph
            pic = [cx + x0 * sx, cy + y0 * sy, aw * sx, ah * sy]
            check(abs(aw * 3 - ah * 4) <= 4 and pic[0] >= -0.5 and pic[1] >= -0.5 and
                  pic[0] + pic[2] <= g['vw'] + 0.5 and pic[1] + pic[3] <= g['vh'] + 0.5,
                  orientation + ': the picture is 4:3 and wholly on screen (%s in %dx%d)'
                  % ([round(v) for v in pic], g['vw'], g['vh']))
            kx, ky, kw, kh = g['k']
            keys_inside = all(bx >= -0.5 and by >= -0.5 and bx + bw <= g['vw'] + 0.5 and by + bh <= g['vh'] + 0.5
                              for bx, by, bw, bh in g['b'])
            apart = all(bx >= pic[0] + pic[2] - 0.5 or bx + bw <= pic[0] + 0.5 or by >= pic[1] + pic[3] - 0.5
                        for bx, by, bw, bh in g['b'])
            if orientation == 'portrait':
                check(abs(pic[2] - g['vw']) <= 1 and ky >= pic[1] + pic[3] - 0.5 and keys_inside,
                      'portrait: the picture spans the width, the keys below it')
            else:
                check(keys_inside and apart and kx >= pic[0] + pic[2] - 0.5,
                      'landscape: the keys beside the picture, on its black bars')

        def phone(width, height, orientation, listen):
            cdp('Emulation.setDeviceMetricsOverride', {'width': width, 'height': height, 'deviceScaleFactor': 3,
                                                       'mobile': True})
            cdp('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
            driver.get(server.url())
            # Sharing stubbed: what the share sheet is given is recorded.
            js('''navigator.canShare = function (d) { return !!(d && d.files && d.files.length); };
                  navigator.share = function (d) { window.sharedWith = d; return Promise.resolve(); };''')
            wait_for("window.AppformPage && AppformPage.stats.status === 'press a key'", 20,
                     orientation + ": the page starts ('press a key')")
            wait_rest(orientation + ': the intro')
            layout(orientation)
            if listen:
                check(ax_role_and_name('#screen') == ('application', 'appform, the vANTORiX application form'),
                      'the canvas has a role and a name: %r' % (ax_role_and_name('#screen'),))
                check(ax_role_and_name('#status')[0] == 'status', 'the status line is a live region')
                heard('Intro picture', 'the intro')
            # A tap on the picture ends the intro.
            touch('#screen')
            wait_for("AppformPage.stats.status === 'running'", 5, orientation + ': a tap on the intro is a key press')
            wait_rest(orientation + ': the form')
            if listen:
                heard('The application form.', 'the form comes up')
                heard('Handle: empty', 'the first item')
            # A tap on the text screen is no key.
            pressed = js('return AppformPage.stats.pressed')
            touch('#screen')
            time.sleep(0.2)
            check(js('return AppformPage.stats.pressed') == pressed, orientation + ': a tap on the form presses nothing')
            key("The device's keyboard")
            check(js('return document.activeElement === document.getElementById("typing")'),
                  orientation + ": the keyboard key brings up the device's keyboard (the typing field has focus)")
            for i, answer in enumerate(ANSWERS):
                for part in answer:
                    if part == 'Right':
                        key('Right')
                    elif part == 'compose':
                        # An input method composes the letter, then commits it.
                        cdp('Input.imeSetComposition', {'text': '\u00b4', 'selectionStart': 1, 'selectionEnd': 1})
                        cdp('Input.imeSetComposition', {'text': 'e\u0301', 'selectionStart': 2, 'selectionEnd': 2})
                        cdp('Input.insertText', {'text': '\u00e9'})
                    else:
                        cdp('Input.insertText', {'text': part})
                if listen:
                    wait_rest('item %d' % (i + 1))
                    heard(HEARD[i], 'item %d filled in' % (i + 1))
                key('Down')
            check(js('return document.getElementById("typing").value') == '',
                  orientation + ': the typing field keeps nothing')
            wait_rest(orientation + ': filled in')
            key('Esc')
            wait_rest(orientation + ': the prompt')
            if listen:
                heard('Make the app file: Yes selected, No, Abort', 'the prompt')
                # Held, a key repeats as a held key does; let go, it stops.
                before = js('return AppformPage.stats.pressed')
                touch('#keys button[aria-label="Right"]', hold=1.0)
                held = js('return AppformPage.stats.pressed') - before
                time.sleep(0.4)
                after = js('return AppformPage.stats.pressed') - before
                check(held >= 3 and after == held, 'a held key repeats (%d presses in 1 s), and stops when let go (%d)'
                      % (held, after))
                heard('Make the app file: Yes, No, Abort selected', 'the held key moved to Abort')
                key('Left')
                key('Left')
                heard('Make the app file: Yes selected, No, Abort', 'back on Yes')
            key('Enter')
            wait_for("AppformPage.stats.status === 'VtX.ApP saved'", 30, orientation + ": the status says 'VtX.ApP saved'")
            got = bytes(js('return AppformPage.stats.file') or [])
            check(got == phone_file, orientation + ': the file has the headless run\'s bytes for the same answers '
                  '(%d, %d)' % (len(got), len(phone_file)))
            if listen:
                heard('The closing screen. File created succesefuly', 'the closing screen')
                check(js('return !document.getElementById("share").hidden'), 'a button sends the file where sharing is')
                touch('#share')
                wait_for('!!window.sharedWith', 5, 'the share sheet is given the file')
                shared = driver.execute_async_script('''var d = window.sharedWith, done = arguments[0];
                  if (!d || !d.files) { done(null); return; }
                  d.files[0].arrayBuffer().then(function (b) {
                    done([d.files.length, d.files[0].name, Array.from(new Uint8Array(b))]); });''')
                check(shared is not None and shared[0] == 1 and shared[1] == 'VtX.ApP' and bytes(shared[2]) == phone_file,
                      'the share sheet gets one File named VtX.ApP with the headless run\'s bytes')
            layout(orientation)

        driver.set_script_timeout(10)
        phone(390, 844, 'portrait', True)
        phone(844, 390, 'landscape', False)
        cdp('Emulation.clearDeviceMetricsOverride', {})
        cdp('Emulation.setTouchEmulationEnabled', {'enabled': False})

        def run_empty(what, url):
            # Space, Esc, Enter: the file with no answers.
            for f in os.listdir(downloads):
                os.remove(os.path.join(downloads, f))
            driver.get(url)
            if not wait_for("window.AppformPage && AppformPage.stats.status === 'press a key'", 20,
                            what + ': the page starts'):
                return
            wait_rest(what + ': the intro')
            for k, rest in ((Keys.SPACE, 'the form'), (Keys.ESCAPE, 'the prompt')):
                ActionChains(driver).send_keys(k).perform()
                wait_rest(what + ': ' + rest)
            ActionChains(driver).send_keys(Keys.ENTER).perform()
            wait_for("AppformPage.stats.status === 'VtX.ApP saved'", 30, what + ': the program ends saved')
            path = os.path.join(downloads, 'VtX.ApP')
            for _ in range(100):
                if os.path.exists(path):
                    break
                time.sleep(0.05)
            check(os.path.exists(path) and open(path, 'rb').read() == empty_file,
                  what + ': the downloaded VtX.ApP has the headless run\'s bytes')

        # Offline: once loaded the page is kept; with the server gone and the
        # network off it still opens and runs to the end.
        driver.get(server.url())
        wait_for('!!navigator.serviceWorker.controller', 20, 'the service worker takes the page')
        cdp('Network.enable', {})
        server.stop()
        cdp('Network.emulateNetworkConditions', {'offline': True, 'latency': 0, 'downloadThroughput': -1,
                                                 'uploadThroughput': -1})
        run_empty('offline', server.url())
        cdp('Network.emulateNetworkConditions', {'offline': False, 'latency': 0, 'downloadThroughput': -1,
                                                 'uploadThroughput': -1})

        # A new version published: the program changed, the page names it anew.
        stage = os.path.join(work, 'stage')
        os.mkdir(stage)
        for name in ['appform.js', 'appform.wasm', 'icon.png', 'icon-192.png', 'icon-512.png']:
            shutil.copy(os.path.join(web_dir, name), stage)
        with open(os.path.join(stage, 'appform.js'), 'a') as f:
            f.write('\n// a new version\n')
        subprocess.run([sys.executable, PACKAGE, '--stage', stage, '--template',
                        os.path.join(HERE, '..', 'host', 'web', 'index.html'), '--version', 'next', '--out', site,
                        '--archive-dir', os.path.join(work, 'archive')], check=True)
        new_js = [l for l in open(os.path.join(site, 'index.html')).read().split('"') if l.startswith('appform.js?v=')]
        server.start()
        driver.get(server.url())
        wait_for("window.AppformPage && AppformPage.stats.status === 'press a key'", 20, 'the new version starts')
        src = js('var s=[].filter.call(document.scripts, function(s){return /appform\\.js/.test(s.src)}); '
                 'return s.length ? s[0].getAttribute("src") : null')
        check(new_js and src == new_js[0], 'a new version is taken at the next load (%s, %s)' % (src, new_js))

        # From disk: the one-file page runs; the multi-file page says why not.
        run_empty('appform.html from file://', 'file://' + os.path.join(web_dir, 'appform.html'))
        driver.get('file://' + os.path.join(web_dir, 'index.html'))
        time.sleep(0.5)
        status = js('return document.getElementById("status").textContent')
        check('appform.html' in status and 'disk' in status,
              'index.html from file:// says why it cannot start and names appform.html (%r)' % status)
    finally:
        if driver is not None:
            driver.quit()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print('web_mobile_e2e: %d checks failed' % len(failures))
        return 1
    print('web_mobile_e2e: all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
