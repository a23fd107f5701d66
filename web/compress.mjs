// Writes a gzip and a brotli copy beside each of the site's files that compress (NAME.gz,
// NAME.br), so that a server hands the browser the smaller one it accepts without compressing
// anything itself: `make web`'s server does, and so do static hosts that look for them.
//   node web/compress.mjs SITE_DIR
import { readdirSync, readFileSync, writeFileSync, renameSync } from 'node:fs';
import { join, extname } from 'node:path';
import { gzipSync, brotliCompressSync, constants } from 'node:zlib';

const COMPRESSED = ['.html', '.js', '.css', '.wasm', '.svg', '.json', '.mid'];

const [site] = process.argv.slice(2);
if (!site) {
    console.error('usage: node compress.mjs SITE_DIR');
    process.exit(2);
}
for (const name of readdirSync(site)) {
    if (!COMPRESSED.includes(extname(name)))
        continue;
    const body = readFileSync(join(site, name));
    const copies = {
        '.gz': gzipSync(body, { level: 9 }),
        '.br': brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }),
    };
    // Each copy whole under another name first, so a failed run leaves no half file behind.
    for (const [suffix, bytes] of Object.entries(copies)) {
        writeFileSync(join(site, name + suffix + '.part'), bytes);
        renameSync(join(site, name + suffix + '.part'), join(site, name + suffix));
    }
}
