// picduet's service worker: keeps the page's files, so the page opens again without a network.
// Each file comes from the network while there is one (a new build shows at once) and from the
// copy kept here when there is none. Nothing else passes through it: the page uploads nothing.
'use strict';

const KEPT = 'picduet-page';
const FILES = ['./', 'index.html', 'style.css', 'protocol.js', 'app.js', 'worker.js', 'runner.js', 'picduet.js',
    'picduet.wasm', 'demo.mid'];

self.addEventListener('install', event => {
    event.waitUntil(caches.open(KEPT).then(cache => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
    event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', event => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== location.origin)
        return;
    event.respondWith(fetch(request).then(response => {
        if (response.ok) {
            const copy = response.clone();
            caches.open(KEPT).then(cache => cache.put(request, copy));
        }
        return response;
    }).catch(() => caches.match(request, { ignoreSearch: true })));
});
