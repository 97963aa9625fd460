#!/usr/bin/env python3
# The window on a display slower than the frames, under Xvfb with a 16-bit
# screen and no window manager, each present made 1.5 s slower on purpose
# (APPFORM_TEST_PRESENT_DELAY_MS): the machine keeps real time (the intro
# fades in within one present of its real-time end, frames are dropped and
# counted), and every ending signal and a close of the window are acted on
# at once, never after the present: the signal's exit status (128 + its
# number), the close's 130 while the program runs and the program's own
# status in the hold after it. A --scale whose window cannot fit the screen
# opens the largest that fits and says so.
#
#   window_slow_display.py APPFORM_EXE X11_CLOSE_WINDOW
#
# Exits 77 (skipped) without Xvfb or xdotool.
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DELAY_MS = 1500
# Acted on well before the present would have ended; a loaded machine's
# start-up of a process is allowed for.
PROMPT_MS = 500
FRAME_MS = 1000 / 70.087


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    exe, closer = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in ('Xvfb', 'xdotool'):
        if shutil.which(tool) is None:
            print('window_slow_display: %s not installed; skipped' % tool)
            return 77
    work = tempfile.mkdtemp(prefix='appform-slow-')
    r, w = os.pipe()
    # What the server says is shown when a check fails.
    xvfb_log = os.path.join(work, 'xvfb.log')

    def server_said():
        state = 'still running' if xvfb.poll() is None else 'ended with %s' % xvfb.returncode
        return 'the X server (%s) said:\n%s' % (state, open(xvfb_log, errors='replace').read()[-3000:])

    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-screen', '0', '1280x1024x16', '-nolisten', 'tcp'],
                            pass_fds=(w,), stderr=open(xvfb_log, 'w'))
    os.close(w)
    # The server writes the number and its newline one after the other, and
    # ends itself if the pipe has been closed before the newline: the pipe is
    # read to the newline (or the end) before it is.
    number = b''
    while not number.endswith(b'\n'):
        part = os.read(r, 64)
        if not part:
            break
        number += part
    os.close(r)
    display = ':' + number.decode().strip()
    if display == ':':
        # Not ":", which would be some other test's server.
        xvfb.wait()
        print('FAIL no display number; ' + server_said())
        shutil.rmtree(work, ignore_errors=True)
        return 1
    env = dict(os.environ, DISPLAY=display, APPFORM_TEST_PRESENT_DELAY_MS=str(DELAY_MS))
    env.pop('WAYLAND_DISPLAY', None)
    # Under the sanitizers: what the X libraries SDL loads for a 16-bit
    # screen keep at exit is reported from a library already unloaded, which
    # no suppression can name; the leak check is the other tests' business.
    env['ASAN_OPTIONS'] = (env.get('ASAN_OPTIONS', '') + ':detect_leaks=0').lstrip(':')
    failures = []

    def check(ok, what):
        print(('ok   ' if ok else 'FAIL ') + what, flush=True)
        if not ok:
            failures.append(what)

    # The server answers before the first window is asked for.
    for _ in range(100):
        if subprocess.run(['xdotool', 'getdisplaygeometry'], env=env, capture_output=True).returncode == 0:
            break
        time.sleep(0.1)
    else:
        check(False, 'the X server on %s answers' % display)

    def start(*args):
        # With the ending signals at their defaults, whatever the caller ignores.
        def defaults():
            for s in (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP, signal.SIGTERM):
                signal.signal(s, signal.SIG_DFL)
        for attempt in range(3):
            p = subprocess.Popen([exe, '--window'] + list(args), cwd=work, env=env, preexec_fn=defaults,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                # A window that could not be opened at all (a server still
                # busy with the other tests' windows) is asked for again.
                p.wait(1.0)
            except subprocess.TimeoutExpired:
                return p
            print('note: the window did not open (exit %s: %r); again' % (p.returncode, p.stderr.read().decode()[:300]))
        return p

    def window_of(proc):
        for _ in range(300):
            out = subprocess.run(['xdotool', 'search', '--pid', str(proc.pid), '--name', '^appform'], env=env,
                                 capture_output=True, text=True).stdout.split()
            if out:
                return out[0]
            time.sleep(0.1)
        return None

    def ended_within(proc, act):
        started = time.monotonic()
        act()
        try:
            code = proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return None, 10000
        return code, (time.monotonic() - started) * 1000

    try:
        # The intro on a slow display, then SIGTERM.
        stats = os.path.join(work, 'stats.txt')
        p = start('--stats', stats)
        time.sleep(3.0)
        code, ms = ended_within(p, lambda: p.send_signal(signal.SIGTERM))
        check(code == 143 and ms < PROMPT_MS, 'SIGTERM during slow presents: exit %s after %.0f ms' % (code, ms))
        figures = dict(line.split(' ', 1) for line in open(stats).read().splitlines() if ' ' in line) \
            if os.path.exists(stats) else {}
        dropped = int(figures.get('frames_dropped', '0'))
        check(dropped > 0, 'frames are dropped and counted (%d)' % dropped)
        first = float(figures.get('first_frame_ms_from_main', 'nan'))
        faded = float(figures.get('intro_faded_in_ms_from_main', 'nan'))
        due = first + 64 * FRAME_MS
        check(faded <= due + DELAY_MS + 100,
              'the intro faded in at %.0f ms, due at %.0f ms: within one present (%d ms)' % (faded, due, DELAY_MS))

        for name, number in (('SIGINT', 2), ('SIGHUP', 1), ('SIGQUIT', 3), ('SIGUSR1', signal.SIGUSR1)):
            p = start()
            window_of(p)
            time.sleep(1.0)
            code, ms = ended_within(p, lambda: p.send_signal(getattr(signal, name)))
            check(code == 128 + number and ms < PROMPT_MS, '%s: exit %s (%d) after %.0f ms' % (name, code, 128 + number, ms))

        # A close of the window while the program runs, and in the hold.
        p = start()
        wid = window_of(p) or '0'
        time.sleep(1.0)
        code, ms = ended_within(p, lambda: subprocess.run([closer, wid], env=env, check=True))
        check(code == 130 and ms < PROMPT_MS, 'a close while running: exit %s after %.0f ms' % (code, ms))
        p = start()
        wid = window_of(p) or '0'
        time.sleep(1.5)
        for key, pause in (('space', 6), ('Escape', 5), ('Right', 2), ('Return', 0)):
            subprocess.run(['xdotool', 'key', '--window', wid, key], env=env)
            time.sleep(pause)
        title = ''
        for _ in range(300):
            title = subprocess.run(['xdotool', 'getwindowname', wid], env=env, capture_output=True,
                                   text=True).stdout
            if 'finished' in title:
                break
            time.sleep(0.1)
        check('finished' in title, 'the program ended and holds its last screen (%r)' % title.strip())
        code, ms = ended_within(p, lambda: subprocess.run([closer, wid], env=env, check=True))
        check(code == 0 and ms < PROMPT_MS, 'a close in the hold: exit %s after %.0f ms' % (code, ms))

        # A scale far too large: the largest that fits, said in one line.
        env.pop('APPFORM_TEST_PRESENT_DELAY_MS')
        p = start('--scale', '16')
        wid = window_of(p) or '0'
        geometry = subprocess.run(['xdotool', 'getwindowgeometry', wid], env=env, capture_output=True,
                                  text=True).stdout
        size = geometry.split('Geometry:')[-1].strip() if 'Geometry:' in geometry else '0x0'
        p.send_signal(signal.SIGTERM)
        err = p.communicate(timeout=10)[1].decode()
        w_, h_ = (int(v) for v in size.split('x'))
        check(0 < w_ <= 1280 and 0 < h_ <= 1024, '--scale 16 opens a window that fits the screen (%s)' % size)
        lines = [l for l in err.splitlines() if l]
        check(len(lines) == 1 and 'larger than the screen' in lines[0], 'and says so in one line: %r' % lines)
    finally:
        if failures:
            print('--- ' + server_said())
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print('window_slow_display: %d checks failed' % len(failures))
        return 1
    print('window_slow_display: all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
