// Writes the one-file page: index.html with its style, its script, the worker, the runner and
// the module (the .wasm as base64) inside, so that it works opened from disk, where a page
// may not fetch a .wasm file or start a worker from another file.
//   node web/bundle.mjs SITE_DIR OUTPUT.html
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { join } from 'node:path';

const [site, output] = process.argv.slice(2);
if (!site || !output) {
    console.error('usage: node bundle.mjs SITE_DIR OUTPUT.html');
    process.exit(2);
}
const read = name => readFileSync(join(site, name), 'utf8');

// Inside a <script> element only "</script" ends it early; as "<\/script" it reads the same.
const inScript = text => text.replace(/<\/(script)/gi, '<\\/$1');

const wasm = readFileSync(join(site, 'picduet.wasm')).toString('base64');
const workerSource = [read('protocol.js'), read('runner.js'), read('picduet.js'),
    'var PICDUET_WASM_BASE64 = "' + wasm + '";', read('worker.js')].join('\n;\n');

let page = read('index.html');
const replace = (from, to) => {
    if (!page.includes(from)) {
        console.error('bundle.mjs: index.html has no ' + from);
        process.exit(1);
    }
    page = page.replace(from, () => to);
};
replace('<link rel="stylesheet" href="style.css">', '<style>\n' + read('style.css') + '</style>');
const sample = readFileSync(join(site, 'demo.mid')).toString('base64');
replace('<script src="protocol.js"></script>', '<script>\n' + inScript(read('protocol.js')) + '</script>');
replace('<script src="app.js"></script>',
    '<script>\nvar PICDUET_WORKER_SOURCE = ' + inScript(JSON.stringify(workerSource)) + ';\n' +
    'var PICDUET_SAMPLE_BASE64 = "' + sample + '";\n</script>\n' +
    '<script>\n' + inScript(read('app.js')) + '</script>');
// The one-file page is itself: its footer's link to it would lead nowhere from disk.
page = page.replace(/<a id="one-file"[^>]*>picduet\.html<\/a> is this whole page in\s+one file/,
    'This is the whole page in one file');

// Written whole under another name first, so a failed run leaves no half page behind.
writeFileSync(output + '.part', page);
renameSync(output + '.part', output);
