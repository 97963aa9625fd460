#!/usr/bin/python3
# What the browser page costs: its files, its first frame, its pacing, and the
# CPU time its renderer process(es) take while the program waits at rest.
#
# Serves WEB_DIR (build-web/web unless told) from an HTTP server in this
# process, starts Debian's chromium headless through chromedriver (the
# flags of tests/web_e2e.py, a fresh --user-data-dir each run), and for each
# scene takes utime + stime of /proc/PID/stat of every renderer process
# under that browser (--type=renderer) over SECONDS, as % of one core:
#
#   baseline  a static page with the same layout and a still canvas of the
#             same size, painted once: the browser's own floor
#   blink     the same canvas with a cursor's few pixels turned every 16
#             frames by a plain timer: the floor for a page whose cursor blinks
#   intro     the page at rest on the intro, waiting for a key
#   form      the page at rest on the form (a key pressed on the intro)
#   phone     the same on a 390x844 touch screen, the on-screen keys shown
#   file      appform.html, the page in one file, opened from file://, at
#             rest on the form
#
# A scene may carry a query for the page: form?sync (the page's canvas drawn
# in step with the page's paint cycle), blink?desync (the reference canvas
# drawn outside it, as the page's is unless told).
#
# Nothing talks to the page while it is measured. Each scene is measured in
# RUNS fresh browsers; the median is what counts. Pacing is the mean period
# between shown frames, over the intro's fade-in (consecutive frames, about
# one second: within a refresh of the display at either end) and over the
# frames shown while measuring at rest. The page's own accounting
# (AppformPage.stats.work: the program's runs between waits and the shows in
# them, in performance.now() time, and its wake-ups) is shown a second. The
# GPU process (which
# composites on the processor with --disable-gpu) and the browser process are
# shown beside it.
#
#   tools/measure_web.py [-s SECONDS] [-n RUNS] [--scenes baseline,blink,intro,form,phone,file] [WEB_DIR]
import argparse
import functools
import gzip
import http.server
import os
import shutil
import socket
import statistics
import sys
import tempfile
import threading
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
TICK = os.sysconf('SC_CLK_TCK')

# The page's own layout around a canvas drawn once, with nothing running.
BASELINE = b'''<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>baseline</title>
<style>
  html, body { margin: 0; height: 100%; background: #000; color: #aaa; font: 14px/1.4 monospace; }
  body { display: flex; flex-direction: column; }
  #screen-box { flex: 1; min-height: 0; display: flex; background: #000; }
  #screen { flex: 1; width: 100%; height: 100%; min-width: 0; min-height: 0; outline: none; display: block; }
  #bar { display: flex; gap: 1em; align-items: center; padding: 4px 8px; background: #111; }
  #status { flex: 1; }
</style></head><body>
<div id="screen-box"><canvas id="screen" tabindex="0"></canvas></div>
<div id="bar"><span id="status">still</span></div>
<script>
  var c = document.getElementById('screen'), r = window.devicePixelRatio || 1, b = c.getBoundingClientRect();
  c.width = Math.round(b.width * r); c.height = Math.round(b.height * r);
  var g = c.getContext('2d', { alpha: false, desynchronized: location.search.indexOf('desync') >= 0 });
  g.fillStyle = '#000'; g.fillRect(0, 0, c.width, c.height);
  g.fillStyle = '#0000aa'; g.fillRect(c.width / 8, c.height / 8, c.width * 3 / 4, c.height * 3 / 4);
  c.focus();
  // ?blink: a cursor's few pixels turn every 16 frames of 70.087 Hz, drawn
  // by the simplest means there is.
  if (location.search.indexOf('blink') >= 0) {
    var on = false;
    setInterval(function () {
      on = !on;
      g.fillStyle = on ? '#aaaaaa' : '#0000aa';
      g.fillRect(Math.round(c.width / 4), Math.round(c.height / 4), 12, 3);
    }, 16 * 14.2679);
  }
  window.baselineReady = true;
</script></body></html>
'''


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path.split('?')[0] == '/baseline.html':
            self.send_response(200)
            self.send_header('Content-Type', 'text/html')
            self.send_header('Content-Length', str(len(BASELINE)))
            self.end_headers()
            self.wfile.write(BASELINE)
            return
        super().do_GET()

    def log_message(self, *args):
        pass


def proc_stat(pid):
    """(ppid, utime + stime in ticks) of a process, or None once it is gone."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            s = f.read()
    except OSError:
        return None
    fields = s[s.rindex(')') + 2:].split()
    return int(fields[1]), int(fields[11]) + int(fields[12])


def cmdline(pid):
    try:
        with open('/proc/%d/cmdline' % pid, 'rb') as f:
            # A child process may rewrite its title as one string.
            return f.read().replace(b'\0', b' ').split()
    except OSError:
        return []


def browser_processes(profile):
    """{pid: kind} of the browser started with --user-data-dir=profile and all
    its descendants; kind is its --type (renderer, gpu-process, zygote, ...)
    or 'browser'. Renderers are those of the pages (there may be a spare one
    besides the page's)."""
    flag = ('--user-data-dir=' + profile).encode()
    parents, kinds = {}, {}
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        pid = int(name)
        st = proc_stat(pid)
        if st is None:
            continue
        args = cmdline(pid)
        parents[pid] = st[0]
        kind = next((a[7:].decode() for a in args if a.startswith(b'--type=')), None)
        if kind == 'renderer' and b'--top-chrome-webui' in args:
            kind = 'webui-renderer'  # the headless browser's own user interface, not a page
        kinds[pid] = kind if kind else ('browser' if flag in args else None)
    roots = {p for p, k in kinds.items() if k == 'browser'}
    found = {}
    for pid in parents:
        p, seen = pid, 0
        while p in parents and seen < 64:
            if p in roots:
                found[pid] = kinds[pid] or 'other'
                break
            p, seen = parents[p], seen + 1
    return found


def cpu_by_kind(profile, seconds):
    """% of one core per process kind over `seconds`, and the renderers' count."""
    procs = browser_processes(profile)
    before = {p: proc_stat(p) for p in procs}
    time.sleep(seconds)
    totals = {}
    renderers = 0
    for p, kind in procs.items():
        a, b = before[p], proc_stat(p)
        if a is None or b is None:
            continue
        totals[kind] = totals.get(kind, 0) + b[1] - a[1]
        renderers += kind == 'renderer'
    return {k: 100.0 * v / TICK / seconds for k, v in totals.items()}, renderers


def find(names, setting):
    if os.environ.get(setting):
        return os.environ[setting]
    for n in names:
        p = shutil.which(n)
        if p:
            return p
    return None


def start_browser(profile, chromium, driver_path):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for a in ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile,
              '--window-size=900,760', '--force-device-scale-factor=1']:
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    return webdriver.Chrome(service=Service(driver_path), options=options)


def wait_until(js, cond, timeout):
    end = time.time() + timeout
    while time.time() < end:
        if js('return ' + cond):
            return True
        time.sleep(0.05)
    raise RuntimeError('timed out waiting for ' + cond)


def wait_rest(js, after_frame, hold=1.0):
    """Until the program has been at rest for `hold` seconds past `after_frame`."""
    end, since = time.time() + 60, None
    last = 'AppformPage.stats.shows.length ? AppformPage.stats.shows[AppformPage.stats.shows.length-1][0] : -1'
    while time.time() < end:
        frame = js('return ' + last)
        if js('return Module._appform_at_rest()') and frame > after_frame:
            since = since or time.time()
            if time.time() - since >= hold:
                return frame
        else:
            since = None
        time.sleep(0.05)
    raise RuntimeError('the program did not come to rest')


PACING = '''var s=AppformPage.stats.shows, best=null;
  for (var i=0, j=0; i<s.length; i=j) { for (j=i+1; j<s.length && s[j][0]-s[j-1][0]<=2; ++j);
    if (j-i>20 && (!best || j-i>best[1]-best[0])) best=[i,j]; }
  if (!best) return null; var a=s[best[0]], b=s[best[1]-1]; return [(b[1]-a[1])/(b[0]-a[0]), b[0]-a[0]];'''


def run_scene(scene, url, chromium, driver_path, seconds, settle, web_dir):
    scene, _, query = scene.partition('?')
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    profile = tempfile.mkdtemp(prefix='appform-measure-')
    driver = start_browser(profile, chromium, driver_path)
    extra = {}
    try:
        js = driver.execute_script
        if scene in ('baseline', 'blink'):
            driver.get(url + 'baseline.html?' + scene + ('&' + query if query else ''))
            wait_until(js, 'window.baselineReady === true', 20)
        else:
            if scene == 'phone':
                driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                       {'width': 390, 'height': 844, 'deviceScaleFactor': 3, 'mobile': True})
                driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
            page = 'file://' + os.path.join(web_dir, 'appform.html') if scene == 'file' else url + 'index.html'
            driver.get(page + ('?' + query if query else ''))
            wait_until(js, "typeof AppformPage !== 'undefined' && AppformPage.stats.status === 'press a key'", 20)
            extra['first_frame_ms'] = js('return AppformPage.stats.firstFrameMs')
            rest = wait_rest(js, 30)
            extra['pacing'] = js(PACING)
            if scene == 'phone':
                extra['keys_shown'] = js('return !document.getElementById("keys").hidden')
            if scene in ('form', 'phone', 'file'):
                ActionChains(driver).send_keys(Keys.SPACE).perform()
                wait_until(js, "AppformPage.stats.status === 'running'", 5)
                wait_rest(js, rest + 100)
        time.sleep(settle)
        still = scene in ('baseline', 'blink')
        shown_before = 0 if still else js('return AppformPage.stats.shows.length')
        work_js = 'return AppformPage.stats.work ? Object.assign({}, AppformPage.stats.work) : null'
        work_before = None if still else js(work_js)
        cpu, renderers = cpu_by_kind(profile, seconds)
        if work_before:
            after = js(work_js)
            extra['work'] = {k: (after[k] - work_before[k]) / seconds for k in after}
        extra['renderers'] = renderers
        if not still:
            extra['at_rest_after'] = bool(js('return Module._appform_at_rest()'))
            # The mean period over the frames shown while measuring (at
            # rest, the blinks): from the first to the last of them.
            extra['long_pacing'] = js('var s=AppformPage.stats.shows.slice(arguments[0]); if (s.length<2) return null;'
                                      'var a=s[0], b=s[s.length-1]; return [(b[1]-a[1])/(b[0]-a[0]), b[0]-a[0]];',
                                      shown_before)
        return cpu, extra
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


# The one-file page is a page of its own beside the multi-file one.
SINGLE = 'appform.html'


def sizes(web_dir):
    raw = packed = 0
    for name in sorted(os.listdir(web_dir)):
        path = os.path.join(web_dir, name)
        if os.path.isfile(path):
            data = open(path, 'rb').read()
            if name != SINGLE:
                raw += len(data)
                packed += len(gzip.compress(data, 9))
            print('  %-20s %7d bytes, gzip -9 %7d' % (name, len(data), len(gzip.compress(data, 9))))
    print('  %-20s %7d bytes (%.1f KB), gzip -9 %7d (%.1f KB)' % ('all but ' + SINGLE, raw, raw / 1024, packed,
                                                                  packed / 1024))


def main():
    ap = argparse.ArgumentParser(description='The browser page: size, first frame, pacing, idle CPU.')
    ap.add_argument('web_dir', nargs='?', default=os.path.join(ROOT, 'build-web', 'web'))
    ap.add_argument('-s', '--seconds', type=float, default=20)
    ap.add_argument('-n', '--runs', type=int, default=3)
    ap.add_argument('--settle', type=float, default=2, help='seconds at rest before measuring')
    ap.add_argument('--scenes', default='baseline,blink,intro,form')
    args = ap.parse_args()
    chromium = find(['chromium', 'chromium-browser', 'google-chrome'], 'APPFORM_CHROMIUM')
    driver_path = find(['chromedriver'], 'APPFORM_CHROMEDRIVER')
    if chromium is None or driver_path is None:
        print('measure_web: chromium or chromedriver not installed')
        return 1
    web_dir = os.path.abspath(args.web_dir)
    print('files in %s:' % web_dir)
    sizes(web_dir)

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=web_dir))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = 'http://127.0.0.1:%d/' % server.server_address[1]
    scenes = [s for s in args.scenes.split(',') if s]
    results = {}
    try:
        for run in range(args.runs):
            for scene in scenes:
                cpu, extra = run_scene(scene, url, chromium, driver_path, args.seconds, args.settle, web_dir)
                results.setdefault(scene, []).append((cpu, extra))
                line = ', '.join('%s %.2f %%' % (k, v) for k, v in sorted(cpu.items()) if v > 0 or k == 'renderer')
                more = ''
                if 'first_frame_ms' in extra:
                    more += ', first frame %.0f ms' % extra['first_frame_ms']
                if extra.get('pacing'):
                    more += ', pacing %.4f ms over %d frames' % tuple(extra['pacing'])
                if extra.get('long_pacing'):
                    more += ' (at rest %.4f ms over %d)' % tuple(extra['long_pacing'])
                if extra.get('work'):
                    w = extra['work']
                    more += ('\n      a second: %.1f runs of the program taking %.2f ms, %.1f shows taking %.2f ms, '
                             '%.1f timers, %.1f animation frames') % (w['runs'], w['runMs'], w['shows'], w['showMs'],
                                                                      w['timers'], w['animationFrames'])
                if extra.get('keys_shown') is False:
                    more += ', KEYS NOT SHOWN'
                if extra.get('at_rest_after') is False:
                    more += ', NOT AT REST at the end'
                print('run %d %-10s %s (%d renderers)%s' % (run + 1, scene, line, extra['renderers'], more),
                      flush=True)
    finally:
        server.shutdown()
    print('medians of %d runs over %g s, %% of one core:' % (args.runs, args.seconds))
    for scene in scenes:
        runs = results[scene]
        kinds = sorted({k for cpu, _ in runs for k in cpu})
        med = {k: statistics.median(cpu.get(k, 0.0) for cpu, _ in runs) for k in kinds}
        line = '  %-10s renderer %.2f %%' % (scene, med.get('renderer', 0.0))
        line += ''.join(', %s %.2f %%' % (k, v) for k, v in med.items() if k != 'renderer' and v > 0)
        firsts = [e['first_frame_ms'] for _, e in runs if 'first_frame_ms' in e]
        if firsts:
            line += '; first frame %.0f ms' % statistics.median(firsts)
        paces = [e['pacing'][0] for _, e in runs if e.get('pacing')]
        if paces:
            p = statistics.median(paces)
            line += '; pacing %.4f ms (%+.3f %% of 14.2679)' % (p, 100 * (p / 14.2679 - 1))
        paces = [e['long_pacing'][0] for _, e in runs if e.get('long_pacing')]
        if paces:
            p = statistics.median(paces)
            line += ', at rest %.4f ms (%+.3f %%)' % (p, 100 * (p / 14.2679 - 1))
        print(line)
    return 0


if __name__ == '__main__':
    sys.exit(main())
