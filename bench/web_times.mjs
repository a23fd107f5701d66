// Times the web page in headless chromium for its page of the guide (docs/web-page.md): the
// tools ready after the page's load, the report after a file is chosen, the result after the
// build's click (the sample, a large song, the dense file; medians of ROUNDS fresh loads), and
// the module's size gzipped.
//   node bench/web_times.mjs BUILD [ROUNDS]      (BUILD: the build folder of `make test`)
import { createRequire } from 'node:module';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

const [buildArg, roundsArg] = process.argv.slice(2);
if (!buildArg) {
    console.error('usage: node bench/web_times.mjs BUILD [ROUNDS]');
    process.exit(2);
}
const build = resolve(buildArg), rounds = Number(roundsArg || 5);
const site = join(build, 'web', 'site');
const source = resolve(new URL('..', import.meta.url).pathname);
const { chromium } = createRequire(join(build, 'web-node', 'node_modules', 'x.js'))('playwright-core');
const { serve } = await import(pathToFileURL(join(source, 'web', 'serve.mjs')).href);

const songs = mkdtempSync(join(tmpdir(), 'picduet-web-times-'));
const made = spawnSync(join(build, 'make_web_songs'), [songs], { encoding: 'latin1' });
if (made.status !== 0)
    throw new Error('make_web_songs: ' + made.stdout + made.stderr);
writeFileSync(join(songs, 'demo.mid'), readFileSync(join(source, 'examples', 'demo.mid')));

const gz = name => gzipSync(readFileSync(join(site, name)), { level: 9 }).length;
const kib = n => (n / 1024).toFixed(0) + ' KiB';
console.log('module: picduet.wasm ' + kib(gz('picduet.wasm')) + ' and picduet.js ' + kib(gz('picduet.js')) +
    ' gzipped (' + kib(gz('picduet.wasm') + gz('picduet.js')) + '); the one-file page ' + kib(gz('picduet.html')));

const server = await serve(site, 0);
const url = 'http://127.0.0.1:' + server.address().port + '/';
const browser = await chromium.launch({
    executablePath: process.env.PICDUET_CHROMIUM || 'chromium',
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const median = values => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

for (const name of ['demo.mid', 'large.mid', 'dense.mid']) {
    const seen = { ready: [], report: [], result: [], reportAt: [], resultAt: [] };
    for (let i = 0; i < rounds; i++) {
        const context = await browser.newContext();
        const page = await context.newPage();
        await page.goto(url);
        await page.waitForFunction(() => window.picduetTimes.ready !== undefined);
        await page.setInputFiles('#file', join(songs, name));
        await page.waitForFunction(() => window.picduetTimes.report !== undefined);
        await page.click('#build');
        await page.waitForFunction(() => window.picduetTimes.result !== undefined);
        const t = await page.evaluate(() => window.picduetTimes);
        seen.ready.push(t.ready);
        seen.report.push(t.report - t.chosen);
        seen.result.push(t.result - t.building);
        // The file is chosen as soon as the tools are ready and the build clicked as soon as
        // the report shows, so these are the times from the page's load.
        seen.reportAt.push(t.report);
        seen.resultAt.push(t.result);
        await context.close();
    }
    const size = readFileSync(join(songs, name)).length;
    const ms = values => median(values).toFixed(0) + ' ms';
    console.log(`${name} (${size} bytes), medians of ${rounds}: from the page's load, the tools ready at ` +
        `${ms(seen.ready)}, the report at ${ms(seen.reportAt)}, the result at ${ms(seen.resultAt)}; ` +
        `the report ${ms(seen.report)} after the file is chosen, the result ${ms(seen.result)} after the build's click`);
}
await browser.close();
server.close();
rmSync(songs, { recursive: true, force: true });
