// Serves the built site on a loopback address, as any static web host would, and prints its
// URL. `make web` runs it; the browser tests start it on a free port. A file with a
// precompressed copy beside it (NAME.br, NAME.gz: web/compress.mjs) goes out as the copy the
// browser accepts, brotli first.
//   node web/serve.mjs SITE_DIR [PORT]      (PORT 0: any free port)
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

const TYPES = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm', '.svg': 'image/svg+xml', '.png': 'image/png', '.json': 'application/json',
    '.mid': 'audio/midi',
};

// The encodings the request accepts, of those the site has copies in, in the order to try.
function accepted(request) {
    const header = String(request.headers['accept-encoding'] || '');
    const takes = name => header.split(',').some(part => {
        const [coding, ...params] = part.trim().split(';');
        const q = params.map(p => p.trim()).find(p => p.startsWith('q='));
        return coding.trim() === name && !(q && Number(q.slice(2)) === 0);
    });
    return [['br', '.br'], ['gzip', '.gz']].filter(([name]) => takes(name));
}

export function serve(site, port = 0, host = '127.0.0.1') {
    const root = normalize(site) + sep;
    const server = createServer(async (request, response) => {
        let path;
        try {
            path = decodeURIComponent(new URL(request.url, 'http://local').pathname);
        } catch (e) {
            // A malformed escape (%zz, a lone %): a bad request, and the server goes on.
            response.writeHead(400, { 'Content-Type': 'text/plain' }).end('bad request\n');
            return;
        }
        const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
        if (!file.startsWith(root) || (request.method !== 'GET' && request.method !== 'HEAD')) {
            response.writeHead(404).end();
            return;
        }
        const headers = { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache',
            Vary: 'Accept-Encoding' };
        let body = null;
        for (const [coding, suffix] of accepted(request)) {
            try {
                body = await readFile(file + suffix);
                headers['Content-Encoding'] = coding;
                break;
            } catch (e) {
                // no copy in this encoding
            }
        }
        try {
            if (!body)
                body = await readFile(file);
        } catch (e) {
            response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
            return;
        }
        headers['Content-Length'] = body.length;
        response.writeHead(200, headers);
        response.end(request.method === 'HEAD' ? undefined : body);
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host, () => resolve(server));
    });
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
    const [site, port] = process.argv.slice(2);
    if (!site) {
        console.error('usage: node serve.mjs SITE_DIR [PORT]');
        process.exit(2);
    }
    serve(site, Number(port || 0)).then(server => {
        const { address, port: bound } = server.address();
        console.log('picduet: the page is at http://' + address + ':' + bound + '/ (Ctrl-C stops the server)');
    }, error => {
        console.error(error.code === 'EADDRINUSE'
            ? 'picduet: port ' + port + ' is taken; serve on another one with: make web WEB_PORT=N'
            : 'picduet: cannot serve the page: ' + error.message);
        process.exit(1);
    });
}
