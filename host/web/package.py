#!/usr/bin/env python3
"""The browser page put together from what the build made.

  package.py --stage DIR --template index.html --version V --out WEB_DIR --archive-dir DIR

From the stage (appform.js, appform.wasm, icon.png, icon-192.png,
icon-512.png) it writes into WEB_DIR the page to publish: index.html, which
names every other file by its content (file?v=HASH, so that a cache keyed by
address is keyed by content), the web app manifest, the service worker that
keeps the files for use with no network, and appform.html, the whole page in
one file, which also runs opened straight from disk. Into the archive
directory go appform-web-V.zip, the folder to publish, and a copy of
appform.html beside it.
"""
import argparse
import base64
import hashlib
import json
import os
import shutil
import sys
import zipfile

FILES = ['appform.js', 'appform.wasm', 'icon.png', 'icon-192.png', 'icon-512.png']
# A fixed time for every member of the archive: the same build, the same bytes.
ZIP_TIME = (2026, 1, 1, 0, 0, 0)


def digest(data):
    return hashlib.sha256(data).hexdigest()[:16]


def inline_script(code):
    # An inline script ends at the first "</script"; "<!--" would change how
    # the rest of it is read.
    code = code.replace('</script', '<\\/script')
    if '<!--' in code:
        sys.exit('package.py: the script holds "<!--", which cannot stand inside an inline script')
    return '<script>' + code + '</script>'


# Started from disk the multi-file page cannot fetch its program: it says so
# and points to the one-file page instead of waiting for ever.
START = '''<script>
(function () {
  var keep = document.getElementById('keep');
  if (keep) keep.hidden = false;
  if (location.protocol === 'file:') {
    var s = document.getElementById('status');
    s.textContent = 'This page cannot start from a file on disk: the browser does not let it load its program ' +
      'there. Open appform.html, the whole page in one file, which runs from disk, or put this folder on a web server.';
    return;
  }
  window.Module = { locateFile: function (name) { return name === 'appform.wasm' ? %(wasm)s : name; } };
  var script = document.createElement('script');
  script.src = %(js)s;
  document.body.appendChild(script);
  if ('serviceWorker' in navigator) {
    addEventListener('load', function () { navigator.serviceWorker.register('sw.js').catch(function () {}); });
  }
})();
</script>'''

SERVICE_WORKER = '''// appform's service worker: keeps the page's files so that, once opened, it
// opens and runs with no network. The files are named by their content, so
// a kept file is never stale; the page itself is asked of the network first
// and kept, so a new version is taken at the next load, and the page of a
// form being filled in never changes under it.
'use strict';
var CACHE = 'appform-%(version)s';
var FILES = %(files)s;
var PAGE = 'index.html';
var PATIENCE_MS = 4000;  // how long a page load waits for a slow network before taking the kept page

function scopePath() { return new URL('./', self.location).pathname; }

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return Promise.all(FILES.concat([PAGE]).map(function (name) {
      return fetch(name, { cache: 'reload' }).then(function (response) {
        if (!response.ok) throw new Error(name + ': ' + response.status);
        return cache.put(name, response);
      });
    }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (k) { return k.indexOf('appform-') === 0 && k !== CACHE; })
      .map(function (k) { return caches.delete(k); }));
  }).then(function () { return self.clients.claim(); }));
});

// The page is asked past the browser's own cache: a host that sends no
// caching headers lets the browser keep a page for a tenth of its age, and
// the next load would then start the old version again.
function fromNetwork(request, key) {
  return fetch(new Request(request.url, { cache: 'no-cache' })).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      caches.open(CACHE).then(function (cache) { return cache.put(key, copy); });
    }
    return response;
  });
}

function kept(key) {
  return caches.open(CACHE).then(function (cache) { return cache.match(key); }).then(function (hit) {
    return hit || caches.match(key);
  });
}

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET') return;
  var url = new URL(request.url);
  var scope = scopePath();
  if (url.origin !== self.location.origin || url.pathname.indexOf(scope) !== 0) return;
  var name = url.pathname.slice(scope.length);
  if (request.mode === 'navigate') {
    var key = name === '' ? PAGE : name;
    event.respondWith(new Promise(function (resolve, reject) {
      var settled = false;
      function fallBack() {
        if (settled) return;
        kept(key).then(function (hit) { if (hit && !settled) { settled = true; resolve(hit); } });
      }
      var timer = setTimeout(fallBack, PATIENCE_MS);
      fromNetwork(request, key).then(function (response) {
        clearTimeout(timer);
        if (!settled) { settled = true; resolve(response); }
      }, function (error) {
        clearTimeout(timer);
        kept(key).then(function (hit) {
          if (settled) return;
          settled = true;
          if (hit) resolve(hit); else reject(error);
        });
      });
    }));
    return;
  }
  var keyed = name + url.search;
  event.respondWith(kept(keyed).then(function (hit) { return hit || fromNetwork(request, keyed); }));
});
'''


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--stage', required=True)
    ap.add_argument('--template', required=True)
    ap.add_argument('--version', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--archive-dir', required=True)
    a = ap.parse_args()

    data = {}
    for name in FILES:
        with open(os.path.join(a.stage, name), 'rb') as f:
            data[name] = f.read()
    with open(a.template, encoding='utf-8') as f:
        template = f.read()
    for marker in ('<!-- appform:head -->', '<!-- appform:scripts -->'):
        if template.count(marker) != 1:
            sys.exit('package.py: the template needs %s once' % marker)

    def url(name):
        return '%s?v=%s' % (name, digest(data[name]))

    manifest = {
        'name': 'appform: apply to vANTORiX',
        'short_name': 'appform',
        'description': 'The application form of the scene group vANTORiX, as it ran on a 386 with VGA.',
        'start_url': './index.html',
        'scope': './',
        'display': 'standalone',
        'background_color': '#000000',
        'theme_color': '#000000',
        'icons': [
            {'src': url('icon-192.png'), 'sizes': '192x192', 'type': 'image/png'},
            {'src': url('icon-512.png'), 'sizes': '512x512', 'type': 'image/png'},
            # The picture stands within the middle 80 %: safe for round masks.
            {'src': url('icon-512.png'), 'sizes': '512x512', 'type': 'image/png', 'purpose': 'maskable'},
        ],
    }
    data['manifest.webmanifest'] = (json.dumps(manifest, indent=1) + '\n').encode()

    head = ('<link rel="icon" type="image/png" href="%s">\n<link rel="apple-touch-icon" href="%s">\n'
            '<link rel="manifest" href="%s">' % (url('icon.png'), url('icon-192.png'), url('manifest.webmanifest')))
    keep = ('<a id="keep" href="appform.html" download="appform.html" hidden '
            'title="The whole page in one file: keep it, and open it from disk">one file</a>\n')
    page = template.replace('<!-- appform:head -->', head).replace(
        '<!-- appform:scripts -->', START % {'wasm': json.dumps(url('appform.wasm')), 'js': json.dumps(url('appform.js'))})
    page = page.replace('  <button type="button" id="fullscreen"', '  ' + keep + '    <button type="button" id="fullscreen"', 1)
    page = page.encode()

    # The one file: the program inline, its WebAssembly as base64.
    icon = 'data:image/png;base64,' + base64.b64encode(data['icon.png']).decode()
    wasm = base64.b64encode(data['appform.wasm']).decode()
    single_scripts = (
        '<script>var Module = (function () { var s = atob("%s"), b = new Uint8Array(s.length);\n'
        'for (var i = 0; i < s.length; i++) b[i] = s.charCodeAt(i); return { wasmBinary: b }; })();</script>\n'
        % wasm + inline_script(data['appform.js'].decode('utf-8')))
    single = template.replace('<!-- appform:head -->', '<link rel="icon" type="image/png" href="%s">' % icon)
    single = single.replace('<!-- appform:scripts -->', single_scripts).encode()

    everything = sorted(set(FILES) | {'manifest.webmanifest'})
    version = digest(b''.join(digest(data[n]).encode() for n in everything) + digest(page).encode())
    data['sw.js'] = (SERVICE_WORKER % {'version': version,
                                        'files': json.dumps([url(n) for n in everything])}).encode()
    data['index.html'] = page
    data['appform.html'] = single

    os.makedirs(a.out, exist_ok=True)
    for name in os.listdir(a.out):
        if name not in data:
            os.remove(os.path.join(a.out, name))
    for name, body in data.items():
        with open(os.path.join(a.out, name), 'wb') as f:
            f.write(body)

    os.makedirs(a.archive_dir, exist_ok=True)
    top = 'appform-web-%s' % a.version
    archive = os.path.join(a.archive_dir, top + '.zip')
    with zipfile.ZipFile(archive + '.part', 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name in sorted(data):
            info = zipfile.ZipInfo(top + '/' + name, ZIP_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data[name])
    os.replace(archive + '.part', archive)
    shutil.copyfile(os.path.join(a.out, 'appform.html'), os.path.join(a.archive_dir, 'appform.html'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
