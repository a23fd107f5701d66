// The web page in Debian's headless chromium, driven by playwright-core: files in through the
// real file input, downloads byte for byte the command line's, the tools' messages for bad
// files, sound, offline use and the one-file page. Screenshots and timings go to PICDUET_SHOTS.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import http from 'node:http';
import zlib from 'node:zlib';
import { setting, nativePrograms, scratchFolder, makeSongs, runNative as runIn } from './web_support.mjs';

const site = setting('PICDUET_SITE');
const source = setting('SOURCE_DIR');
const shots = setting('PICDUET_SHOTS');
const programs = nativePrograms({ previewNeeded: true });
const { chromium } = createRequire(join(setting('PICDUET_NODE_MODULES'), 'x.js'))('playwright-core');
const { serve } = await import(pathToFileURL(join(source, 'web', 'serve.mjs')).href);

// The folder holds this run's screenshots and timings only.
rmSync(shots, { recursive: true, force: true });
mkdirSync(shots, { recursive: true });
const scratch = scratchFolder('picduet-web-page-');
const songsDir = makeSongs(scratch);
const song = name => join(songsDir, name);

// A native program in a fresh folder holding the given files.
function runNative(tool, args, files, replies, outputs = []) {
    return runIn(programs, scratch, [tool].concat(args), { files, replies: replies || '', outputs });
}

// The README's workflow on the command line: picduet-arrange SONG -o STEM-duet.mid OPTIONS,
// picduet with the replies that convert the arranged file, picduet-preview on its listing,
// picduet-player on it for the chip.
function commandLine(name, options, stem, folder = '', chip = '16f628a') {
    const duet = stem + '-duet';
    const input = { [name]: readFileSync(song(name)) };
    const arranged = runNative('picduet-arrange', [folder + name, '-o', duet + '.mid'].concat(options), input, '', [duet + '.mid']);
    const mid = arranged.files[duet + '.mid'];
    assert.ok(mid, 'the command line wrote no arranged file: ' + arranged.stdout + arranged.stderr);
    const replies = `${duet}\n\n\n${duet}\n`;
    const converted = runNative('picduet', [], { [duet + '.mid']: mid }, replies, [duet + '.asm']);
    const asm = converted.files[duet + '.asm'];
    const previewed = runNative('picduet-preview', [duet + '.asm'], { [duet + '.asm']: asm }, '', [duet + '.wav', duet + '.svg']);
    const player = ['picduet-player', duet + '.asm', '--chip', chip, '-o', duet + '.hex'];
    const played = runNative('picduet-player', player.slice(1), { [duet + '.asm']: asm }, '', [duet + '.hex']);
    // The dialogue as a console shows it: each reply after its question.
    const typed = replies.split('\n');
    let i = 0;
    const dialogue = converted.stdout.replace(/\? /g, () => '? ' + typed[i++] + '\n');
    return {
        files: { mid, asm, wav: previewed.files[duet + '.wav'], svg: previewed.files[duet + '.svg'], hex: played.files[duet + '.hex'] },
        commands: [['picduet-arrange', folder + name, '-o', duet + '.mid'].concat(options).join(' '),
            `printf '${duet}\\n\\n\\n${duet}\\n' | picduet`, `picduet-preview ${duet}.asm`, player.join(' ')].join('\n'),
        stdout: converted.stdout, dialogue, duet, chip, player: played,
    };
}

let server, browser, url;
const timings = {};

before(async () => {
    server = await serve(site, 0);
    url = 'http://127.0.0.1:' + server.address().port + '/';
    // Root may run chromium only without its sandbox; anyone else keeps it.
    const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
    browser = await chromium.launch({ executablePath: setting('PICDUET_CHROMIUM'), args });
});

after(async () => {
    writeFileSync(join(shots, 'timings.json'), JSON.stringify(timings, null, 2) + '\n');
    if (browser)
        await browser.close();
    if (server)
        server.close();
});

// A new page on the site (or another URL), failing the test on any error of the page.
async function newPage(at = url, contextOptions = {}) {
    const context = await browser.newContext(Object.assign({ acceptDownloads: true, viewport: { width: 1280, height: 900 } }, contextOptions));
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', e => page.errors.push(e.message));
    await page.goto(at);
    await page.waitForFunction(() => window.picduetTimes && window.picduetTimes.ready !== undefined);
    return page;
}

async function idle(page) {
    await page.waitForFunction(() => document.documentElement.dataset.busy === '0');
}

// Opens a file through the file input and waits for that file's own answer (the page counts
// the files it has opened), and for what follows it, a build where nothing needs choosing.
async function open(page, path) {
    const before = await page.evaluate(() => Number(document.documentElement.dataset.opened || 0));
    await page.setInputFiles('#file', path);
    await page.waitForFunction(n => Number(document.documentElement.dataset.opened || 0) > n, before);
    await idle(page);
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#roll img')).every(i => i.complete));
}

// A build is done when its roll shows: the roll's image loads after the rest, and moves the
// downloads below it when it does.
async function build(page) {
    await page.click('#build');
    await page.waitForFunction(() => document.querySelector('#build-progress').hidden &&
        (!document.querySelector('#result').hidden || !document.querySelector('#build-message').hidden));
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#roll img')).every(i => i.complete));
    await idle(page);
}

// Makes voice v (1 or 2) exactly the part key ("T:C" or "none"), with radios or checkboxes.
async function choose(page, v, key) {
    await page.check(`input[name=voice${v}][value="${key}"]`);
    await idle(page);
    for (const other of await page.$$(`input[name=voice${v}][type=checkbox]:checked`))
        if (await other.getAttribute('value') !== key) {
            await other.uncheck();
            await idle(page);
        }
}

async function download(page, selector) {
    const [d] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
    return { name: d.suggestedFilename(), bytes: readFileSync(await d.path()) };
}

// The page's downloads against the command line's files. Where the tune does not fit the
// chip, the page has no .hex and shows the player's message, as the command line does.
async function sameDownloads(page, expected) {
    const downloads = [['#get-mid', 'mid', '.mid'], ['#get-asm', 'asm', '.asm'], ['#get-wav', 'wav', '.wav'],
        ['#get-svg', 'svg', '.svg']];
    if (expected.files.hex)
        downloads.push(['#get-hex', 'hex', '.hex']);
    for (const [id, key, extension] of downloads) {
        const got = await download(page, id);
        assert.equal(got.name, expected.duet + extension);
        assert.ok(got.bytes.equals(expected.files[key]), got.name + ' differs from the command line\'s (' +
            got.bytes.length + ' against ' + expected.files[key].length + ' bytes)');
    }
    assert.equal(await page.textContent('#get-hex'), '.hex for the ' + expected.chip);
    if (!expected.files.hex) {
        assert.equal(expected.player.status, 1);
        assert.equal(await page.getAttribute('#get-hex', 'aria-disabled'), 'true');
        assert.equal(await page.getAttribute('#get-hex', 'href'), null);
        assert.equal(await page.textContent('#build-message'), expected.player.stdout.trim());
    }
}

// The page's one command, run as shown but for --verify (gpsim's run is the player's own
// tests'): the .hex it writes beside the song is the page's.
async function sameOneCommand(page, name, expected) {
    const words = (await page.textContent('#one-command')).split(' ');
    assert.deepEqual(words.slice(0, 2), ['picduet-player', name]);
    assert.equal(words[words.length - 1], '--verify');
    const hex = expected.duet + '.hex';
    const run = runNative('picduet-player', words.slice(1, -1), { [name]: readFileSync(song(name)) }, '', [hex]);
    assert.equal(run.status, 0, words.join(' ') + ': ' + run.stdout + run.stderr);
    assert.ok(run.files[hex] && run.files[hex].equals(expected.files.hex), words.join(' ') + ' writes another .hex');
}

test('the sample with the defaults: the suggested voices, downloads equal to the command line', async () => {
    const page = await newPage();
    await open(page, song('demo.mid'));
    timings.sample = { ready: 0, report: 0, result: 0 };
    const rows = await page.$$eval('#parts tbody tr', trs => trs.map(tr => tr.dataset.part));
    assert.deepEqual(rows, ['1:1', '2:2', 'none']);
    assert.ok(await page.isChecked('input[name=voice1][value="1:1"]'));
    assert.ok(await page.isChecked('input[name=voice2][value="2:2"]'));
    // Each suggested part shows the report's reason for it.
    const badges = await page.$$eval('#parts .badge', bs => bs.map(b => b.textContent));
    const told = runNative('picduet-arrange', ['demo.mid'], { 'demo.mid': readFileSync(song('demo.mid')) }).stdout;
    assert.equal(badges.length, 2);
    for (const badge of badges) {
        const [, v, reason] = badge.match(/^voice (\d): (.+)$/);
        assert.ok(told.split('\n').some(l => l.startsWith('  voice ' + v + ': ') && l.endsWith(', ' + reason + ' (suggested)')),
            badge + ': the report gives another reason');
    }
    // The words bar says what picduet-arrange counts for the default chip.
    const report = runNative('picduet-arrange', ['demo.mid', '--fit', '16f628a'], { 'demo.mid': readFileSync(song('demo.mid')) });
    const words = report.stdout.match(/(\d+) of the (\d+) words of the 16f628a/);
    assert.equal(await page.textContent('#words-text'),
        `${words[1]} of ${words[2]} words of the 16f628a (${Math.round(100 * words[1] / words[2])} %)`);
    await build(page);
    const expected = commandLine('demo.mid', [], 'demo');
    assert.equal(await page.textContent('#commands'), expected.commands);
    assert.equal(await page.textContent('#dialogue'), expected.dialogue);
    await sameDownloads(page, expected);
    assert.ok(expected.files.hex, 'the sample fits the default chip');
    assert.ok(await page.isHidden('#build-message'));
    Object.assign(timings.sample, await page.evaluate(() => window.picduetTimes));
    // The one command that does the same, checked on gpsim's chip.
    assert.equal(await page.textContent('#one-command'), 'picduet-player demo.mid --verify');
    await sameOneCommand(page, 'demo.mid', expected);
    assert.match((await page.textContent('.checked')).replace(/\s+/g, ' '), /the tests prove on gpsim; run picduet-player --verify/);
    await page.screenshot({ path: join(shots, 'sample-1280.png'), fullPage: true });
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('a multi-track song and every choice the page offers, each as the command line makes it', async () => {
    const page = await newPage();
    await open(page, song('band.mid'));
    const parts = await page.$$eval('#parts tbody tr', trs => trs.map(tr => tr.dataset.part));
    assert.deepEqual(parts, ['1:1', '1:2', '1:10', '2:3', 'none']);
    const choices = [
        { make: async () => {}, options: [] },
        {
            make: async () => {
                await choose(page, 1, '1:2');
                await choose(page, 2, 'none');
                await page.selectOption('#shift1', '-1');
                await idle(page);
                await page.selectOption('#chords', 'bottom');
                await idle(page);
            },
            options: ['--voice1', '1:2', '--voice2', 'none', '--shift1', '-1', '--chords', 'bottom'],
        },
        {
            make: async () => {
                await choose(page, 1, '1:1');
                await choose(page, 2, '2:3');
                await page.selectOption('#shift1', 'auto');
                await page.selectOption('#shift2', '1');
                await page.selectOption('#chords', 'first');
                await page.fill('#from', '2.5');
                await page.fill('#to', '30');
                await page.press('#to', 'Tab');
                await idle(page);
            },
            options: ['--shift2', '1', '--chords', 'first', '--from', '2.5', '--to', '30'],
        },
        {
            make: async () => {
                await page.fill('#from', '');
                await page.fill('#to', '');
                await page.press('#to', 'Tab');
                await page.selectOption('#shift2', 'auto');
                await page.selectOption('#chords', 'top');
                await page.selectOption('#chip', '18f2620');
                await idle(page);
                await page.click('#fit');
                await idle(page);
            },
            options: ['--fit', '18f2620'],
        },
    ];
    for (const { make, options } of choices) {
        await make();
        await idle(page);
        await build(page);
        const chip = await page.inputValue('#chip');
        const expected = commandLine('band.mid', options, 'band', '', chip);
        assert.equal(await page.textContent('#commands'), expected.commands);
        await sameDownloads(page, expected);
        // The words bar is the arranger's own count of this arrangement on the chip.
        const counted = runNative('picduet-arrange', ['band.mid'].concat(options.includes('--fit') ? options : options.concat(['--fit', chip])),
            { 'band.mid': readFileSync(song('band.mid')) });
        const words = counted.stdout.match(/(\d+) of the (\d+) words of the/);
        assert.equal(await page.getAttribute('#bar', 'data-words'), words[1], options.join(' '));
        if (expected.files.hex)
            await sameOneCommand(page, 'band.mid', expected);
    }
    // Several parts for voice 1 where the arranger takes a list of them, else one.
    const band = { 'band.mid': readFileSync(song('band.mid')) };
    const takesList = runNative('picduet-arrange', ['band.mid', '--voice1', '1:1,1:2'], band).status === 0;
    const kind = await page.getAttribute('input[name=voice1][value="1:1"]', 'type');
    assert.equal(kind, takesList ? 'checkbox' : 'radio');
    if (takesList) {
        await page.click('#fit');  // undo the fit of the last choice
        await idle(page);
        await page.check('input[name=voice1][value="1:1"]');
        await page.check('input[name=voice1][value="1:2"]');
        await idle(page);
        await build(page);
        const expected = commandLine('band.mid', ['--voice1', '1:1,1:2'], 'band', '', await page.inputValue('#chip'));
        assert.equal(await page.textContent('#commands'), expected.commands);
        await sameDownloads(page, expected);
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('the .hex for every chip the page offers, on the sample and on generated songs', async () => {
    // The chip alone changes nothing but the .hex: the other downloads are the other tests'.
    const page = await newPage();
    for (const [name, stem] of [['demo.mid', 'demo'], ['band.mid', 'band'], ['scale.mid', 'scale']]) {
        await open(page, song(name));
        const offered = await page.$$eval('#chip option', os => os.map(o => o.value));
        assert.deepEqual(offered, ['16f628a', '16f648a', '16f88', '16f887', '16f877a', '18f2620']);
        // Grouped by family, each group's chips under its label.
        const groups = await page.$$eval('#chip optgroup', gs => gs.map(g => [g.label, [...g.children].map(o => o.value)]));
        assert.deepEqual(groups, [['PIC16', ['16f628a', '16f648a', '16f88', '16f887', '16f877a']], ['PIC18', ['18f2620']]]);
        for (const chip of offered) {
            await page.selectOption('#chip', chip);
            await idle(page);
            await build(page);
            const expected = commandLine(name, [], stem, '', chip);
            assert.equal(await page.textContent('#commands'), expected.commands);
            const hex = await download(page, '#get-hex');
            assert.equal(hex.name, stem + '-duet.hex');
            assert.ok(hex.bytes.equals(expected.files.hex), name + ': the .hex for the ' + chip + ' differs from the command line\'s');
            assert.equal(await page.textContent('#get-hex'), '.hex for the ' + chip);
        }
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('a large song: more than picduet loads, arranged and built in the page, with progress', async () => {
    const page = await newPage();
    await open(page, song('large.mid'));
    const report = await page.evaluate(() => window.picduetTimes.report);
    await build(page);
    // The focus is on what the build says: here, why there is no .hex.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'build-message');
    const expected = commandLine('large.mid', [], 'large');
    await sameDownloads(page, expected);
    const times = await page.evaluate(() => window.picduetTimes);
    assert.ok(times.stages.some(s => s.stage === 'rendering' && s.share > 0 && s.share < 1), 'the rendering shows its progress');
    timings.large = { ready: times.ready, report, result: times.result };
    // It does not fit the default chip: one click cuts it to fit.
    assert.ok(await page.evaluate(() => document.querySelector('#bar').classList.contains('over')));
    await page.click('#fit');
    await idle(page);
    assert.ok(await page.evaluate(() => !document.querySelector('#bar').classList.contains('over')));
    assert.match(await page.textContent('#outcome'), /cut at [\d.]+ s/);
    await build(page);
    await sameDownloads(page, commandLine('large.mid', ['--fit', '16f628a'], 'large'));
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test("bad input: the tools' own one-line message on the page", async () => {
    const listing = commandLine('demo.mid', [], 'demo').files.asm;
    writeFileSync(song('demo-listing.asm'), listing);
    writeFileSync(song('junk.mid'), Buffer.alloc(262144, 0x4d));
    const page = await newPage();
    writeFileSync(song('Ünïcode ♪.mid'), Buffer.alloc(300, 0x20));
    for (const name of ['damaged-cut-in-a-chunk-header.mid', 'damaged-chunk-length-FFFFFFFF.mid', 'demo-listing.asm', 'empty.mid', 'junk.mid', 'damaged-division-0.mid', 'Ünïcode ♪.mid']) {
        await open(page, song(name));
        const native = runNative('picduet-arrange', [name], { [name]: readFileSync(song(name)) });
        assert.equal(native.status, 1, name + ': the command line refuses it');
        // The message names the file as the user does (a UTF-8 name in its characters).
        assert.equal(await page.textContent('#open-message'), Buffer.from(native.stdout.trim(), 'latin1').toString('utf8'), name);
        assert.ok(await page.isHidden('#voices-section'));
    }
    // A file that opens but holds nothing to arrange: the arranger's message after the build.
    await open(page, song('drums.mid'));
    assert.ok(await page.isVisible('#voices-section'));
    await build(page);
    const drums = runNative('picduet-arrange', ['drums.mid', '-o', 'drums-duet.mid'], { 'drums.mid': readFileSync(song('drums.mid')) });
    assert.equal(drums.status, 1);
    assert.equal(await page.textContent('#build-message'), drums.stdout.trim());
    assert.ok(await page.isHidden('#result'));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'build-message');
    // A choice the arranger refuses: its message, and no build until the choice is good.
    await open(page, song('demo.mid'));
    await page.fill('#from', 'soon');
    await page.press('#from', 'Tab');
    await idle(page);
    const refused = runNative('picduet-arrange', ['demo.mid', '--from', 'soon'], { 'demo.mid': readFileSync(song('demo.mid')) });
    assert.equal(refused.status, 2);
    assert.equal(await page.textContent('#choice-message'), refused.stderr.split('\n')[0]);
    assert.ok(await page.isDisabled('#build'));
    await page.fill('#from', '');
    await page.press('#from', 'Tab');
    await idle(page);
    assert.ok(await page.isEnabled('#build'));
    // A good file after them opens as ever.
    await open(page, song('demo.mid'));
    assert.ok(await page.isVisible('#voices-section'));
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('a song whose name a shell would misread gets command lines that work', async () => {
    writeFileSync(song('-My Song.mid'), readFileSync(song('band-small.mid')));
    const page = await newPage();
    await open(page, song('-My Song.mid'));
    await build(page);
    const expected = commandLine('-My Song.mid', [], 'My_Song', './');
    assert.equal(await page.textContent('#commands'), expected.commands.replace("./-My Song.mid", "'./-My Song.mid'"));
    await sameDownloads(page, expected);
    await page.context().close();
});

test('a file dropped on the page opens as a chosen one does', async () => {
    const page = await newPage();
    const bytes = Array.from(readFileSync(song('band-small.mid')));
    const dropped = await page.evaluateHandle(data => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(data)], 'band-small.mid', { type: 'audio/midi' }));
        return transfer;
    }, bytes);
    await page.dispatchEvent('#drop', 'dragenter', { dataTransfer: dropped });
    assert.ok(await page.evaluate(() => document.querySelector('#drop').classList.contains('over')));
    await page.dispatchEvent('#drop', 'drop', { dataTransfer: dropped });
    await page.waitForFunction(() => !document.querySelector('#voices-section').hidden);
    await idle(page);
    assert.equal(await page.textContent('#file-name'), 'band-small.mid (' + bytes.length + ' bytes)');
    assert.match(await page.textContent('#song-line'), /^band-small\.mid: format 1, 3 tracks/);
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('sound starts on a click: a part alone, and the tune with its position', async () => {
    const page = await newPage();
    await open(page, song('demo.mid'));
    await page.click('#parts tbody tr[data-part="2:2"] button.hear');
    await page.waitForFunction(() => document.querySelector('#parts tbody tr[data-part="2:2"] button.hear').textContent === '■');
    await build(page);
    await page.click('#play');
    await page.waitForFunction(() => Number(document.querySelector('#position').value) > 0.02);
    assert.match(await page.textContent('#play'), /Pause/);
    const left = await page.$eval('#playhead', e => parseFloat(e.style.left));
    assert.ok(left > 48, 'the playhead moves along the roll');
    await page.click('#stop');
    assert.equal(await page.inputValue('#position'), '0');
    assert.equal(await page.textContent('#time'), '0.0 s of 23.8 s');
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('nothing leaves the machine, and the page works offline once loaded', async () => {
    // A server of its own, stopped half-way: the page must then come from what it kept.
    const own = await serve(site, 0);
    const page = await newPage('http://127.0.0.1:' + own.address().port + '/');
    await page.evaluate(() => navigator.serviceWorker.ready);
    // The service worker has kept every file of the page.
    await page.waitForFunction(async () => (await (await caches.open('picduet-page')).keys()).length >= 8);
    const sent = [];
    page.context().on('request', r => sent.push(r));
    await open(page, song('band.mid'));
    await build(page);
    assert.deepEqual(sent.filter(r => !/^(blob|data):/.test(r.url())).map(r => r.method() + ' ' + r.url()), [],
        'opening and building a song asks the network for nothing');
    own.closeAllConnections();
    await new Promise(resolve => own.close(resolve));
    await page.context().setOffline(true);
    await page.reload();
    await page.waitForFunction(() => window.picduetTimes && window.picduetTimes.ready !== undefined);
    await open(page, song('demo.mid'));
    await build(page);
    await sameDownloads(page, commandLine('demo.mid', [], 'demo'));
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('the first load offers the sample; where nothing needs choosing the result comes at once, with the focus', async () => {
    const page = await newPage();
    assert.ok(await page.isVisible('#sample'));
    await page.click('#sample');
    await page.waitForFunction(() => Number(document.documentElement.dataset.opened || 0) > 0);
    await idle(page);
    await page.waitForFunction(() => !document.querySelector('#result').hidden);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'result-heading');
    const expected = commandLine('demo.mid', [], 'demo');
    await sameDownloads(page, expected);
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test("a change after a build marks it out of date, a new file starts from the defaults, a bad window clears the figures", async () => {
    const page = await newPage();
    await open(page, song('band.mid'));
    await build(page);
    assert.equal(await page.textContent('#build-state'), '');
    await page.selectOption('#chip', '18f2620');
    await idle(page);
    assert.match(await page.textContent('#build-state'), /changed since this build/);
    assert.ok(await page.evaluate(() => document.querySelector('#result').classList.contains('stale')));
    await page.selectOption('#chip', '16f628a');
    await idle(page);
    assert.equal(await page.textContent('#build-state'), '');
    // An invalid window: the arranger's message, and no figure of the last good choice.
    await page.fill('#to', 'later');
    await page.press('#to', 'Tab');
    await idle(page);
    assert.ok(await page.isVisible('#choice-message'));
    assert.equal(await page.textContent('#words-text'), '');
    assert.equal(await page.textContent('#outcome'), '');
    // A new file: every choice back at picduet-arrange's defaults, the chip included.
    await page.selectOption('#chip', '16f648a');
    await page.selectOption('#shift1', '2');
    await open(page, song('demo.mid'));
    assert.equal(await page.inputValue('#chip'), '16f628a');
    assert.equal(await page.inputValue('#shift1'), 'auto');
    assert.equal(await page.inputValue('#to'), '');
    assert.ok(await page.isHidden('#choice-message'));
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test("the page's own words: drums alone and a tune too long for the chip, said as the file is read", async () => {
    const page = await newPage();
    await open(page, song('drums.mid'));
    assert.match(await page.textContent('#song-note'), /only drums.*tick a drums part as voice 1/);
    assert.doesNotMatch(await page.textContent('#song-note'), /--voice/);
    await open(page, song('large.mid'));
    const note = await page.textContent('#song-note');
    assert.match(note, /too long for the 16F628A: click “Fit it into the chip”.*chip list/);
    assert.doesNotMatch(note, /--fit|--chip/);
    assert.ok(await page.isHidden('#result'), 'a tune that needs a choice waits for it');
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('a tune of more than an hour: the listing and the .hex without sound, and the page says why', async () => {
    const page = await newPage();
    await open(page, song('hours.mid'));
    await build(page);
    assert.match(await page.textContent('#build-message'), /more than an hour/);
    assert.ok(await page.getAttribute('#get-hex', 'href'), 'the .hex is built all the same');
    assert.ok(await page.getAttribute('#get-asm', 'href'));
    assert.equal(await page.getAttribute('#get-wav', 'aria-disabled'), 'true');
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('the Outside column shows what the arrangement folds, not what the octave shift brings into range', async () => {
    const page = await newPage();
    await open(page, song('large.mid'));
    const large = { 'large.mid': readFileSync(song('large.mid')) };
    const rows = await page.$$eval('#parts tbody tr[data-part*=":"]', trs => trs.map(tr => ({
        part: tr.dataset.part, shown: tr.children[10].textContent, title: tr.children[10].title })));
    const report = runNative('picduet-arrange', ['large.mid'], large).stdout;
    let broughtIn = 0, folded = 0;
    for (const { part, shown, title } of rows) {
        // The report's count as written, in the part's row of its table: outside, most, first, last.
        const [track, channel] = part.split(':');
        const row = report.split('\n').find(l => new RegExp('^ *' + track + ' +' + channel + ' ').test(l));
        const written = row.match(/ (\d+) +\d+ +[\d.]+ +[\d.]+(?: {2}voice \d)*$/)[1];
        // The arranger's own line for the part alone as voice 1: what it folds into range.
        const alone = runNative('picduet-arrange', ['large.mid', '--voice1', part, '--voice2', 'none'], large).stdout;
        const line = alone.slice(alone.indexOf('\nArranged, they give:\n')).split('\n').find(l => l.startsWith('  voice 1: '));
        const count = Array.from(line.matchAll(/(\d+) folded (?:up|down) into C3 to B6/g), m => Number(m[1])).reduce((a, b) => a + b, 0);
        assert.equal(shown, String(count), part + ': ' + line);
        assert.equal(title, written + ' outside C3 to B6 as written, ' + count + ' after its octave shift', part);
        broughtIn += Number(written) > 0 && count === 0;
        folded += count > 0;
    }
    // The song has both: parts the shift brings whole into range (the bass, two octaves low),
    // and parts wider than the range, whose notes beyond it are folded.
    assert.ok(broughtIn >= 2 && folded >= 2, JSON.stringify(rows));
    assert.equal(await page.$eval('#parts tbody tr[data-part="3:3"] td:nth-child(11)', td => td.className), 'num');
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('the keyboard: each column of the parts table is one stop, the arrows move within it, Build a few stops from the top', async () => {
    const page = await newPage();
    await open(page, song('band.mid'));
    // Where the focus is: a control's id, or the column and row of a control in the table.
    const focused = () => page.evaluate(() => {
        const e = document.activeElement;
        return e.dataset.column ? e.dataset.column + ' ' + e.closest('tr').dataset.part : e.id || e.tagName.toLowerCase();
    });
    await page.click('h1');
    const stops = [];
    while (stops.length < 30 && stops[stops.length - 1] !== 'build') {
        await page.keyboard.press('Tab');
        stops.push(await focused());
    }
    // The suggested parts hold the voices' stops, the first row the play buttons': Tab takes
    // them in the order of the page.
    assert.deepEqual(stops, ['file', 'sample', 'voice1 1:1', 'hear 1:1', 'voice2 2:3', 'shift1', 'shift2', 'chords', 'from',
        'to', 'chip', 'fit', 'summary', 'build']);
    // Up and Down within voice 1's column, without choosing; the column's end holds the focus.
    await page.focus('input[name=voice1][value="1:1"]');
    const walk = [];
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'Home', 'End']) {
        await page.keyboard.press(key);
        walk.push(key + ' ' + await focused());
    }
    assert.deepEqual(walk, ['ArrowDown voice1 1:2', 'ArrowDown voice1 1:10', 'ArrowDown voice1 2:3', 'ArrowDown voice1 2:3',
        'ArrowUp voice1 1:10', 'Home voice1 1:1', 'End voice1 2:3']);
    assert.deepEqual(await page.$$eval('input[name=voice1]:checked', is => is.map(i => i.value)), ['1:1']);
    // Space ticks the part in focus; the stop has roved there, so Tab and Shift+Tab come back to it.
    await page.keyboard.press('Space');
    await idle(page);
    assert.deepEqual(await page.$$eval('input[name=voice1]:checked', is => is.map(i => i.value)), ['1:1', '2:3']);
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'voice2 2:3');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'voice1 2:3');
    // Left and Right go along the row; voice 2's column ends at the row that leaves it silent,
    // which the arrows reach without choosing it, and Space chooses.
    const across = [];
    for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowUp', 'ArrowLeft', 'End']) {
        await page.keyboard.press(key);
        across.push(key + ' ' + await focused());
    }
    assert.deepEqual(across, ['ArrowRight voice2 2:3', 'ArrowRight hear 2:3', 'ArrowRight hear 2:3', 'ArrowUp hear 1:10',
        'ArrowLeft voice2 1:10', 'End voice2 none']);
    assert.ok(!await page.isChecked('input[name=voice2][value=none]'));
    await page.keyboard.press('Space');
    await idle(page);
    assert.ok(await page.isChecked('input[name=voice2][value=none]'));
    assert.deepEqual(await page.$$eval('input[name=voice2]:checked', is => is.map(i => i.value)), ['none']);
    assert.match(await page.textContent('#build-state'), /changed since this build/);
    // Build, from the table: its three stops, then the choices.
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'voice1 2:3');
    for (let i = 0; i < 10; i++)
        await page.keyboard.press('Tab');
    assert.equal(await focused(), 'build');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement.id === 'result-heading');
    await idle(page);
    assert.equal(await page.textContent('#build-state'), '');
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test('on a phone (390 px) and at 1280 px: the parts table reachable, the roll keeps its names in view', async () => {
    const bandSvg = commandLine('band.mid', [], 'band').files.svg;
    for (const width of [390, 800, 1280]) {
        const page = await newPage(url, { viewport: { width, height: 844 } });
        await open(page, song('band.mid'));
        await build(page);
        // The table fits its box: every cell of every row lies inside it, each value in view.
        const box = await page.$eval('.table-box', b => ({ client: b.clientWidth, scroll: b.scrollWidth }));
        assert.ok(box.scroll <= box.client, JSON.stringify(box));
        const outside = await page.$$eval('#parts tbody td', (tds, b) => tds.filter(td => {
            const r = td.getBoundingClientRect(), edge = td.closest('.table-box').getBoundingClientRect();
            return r.width === 0 || r.left < edge.left - 0.5 || r.right > edge.right + 0.5;
        }).map(td => td.textContent));
        assert.deepEqual(outside, [], 'cells out of the box at ' + width + ' px');
        assert.equal(await page.$$eval('#parts tbody tr[data-part*=":"]', trs => trs.filter(tr => tr.children.length !== 13).length), 0);
        // Where the columns stack, each value is shown after its column's name.
        if (width < 600) {
            const label = await page.$eval('#parts tbody tr td:nth-child(11)', td => getComputedStyle(td, '::before').content);
            assert.equal(label, '"Outside "');
        }
        const page_width = await page.evaluate(() => document.documentElement.scrollWidth);
        assert.ok(page_width <= width, 'the page itself does not scroll sideways at ' + width + ' px: ' + page_width);
        // The page as built, the roll at its start: docs/web-page.png is the one at 1280 px.
        if (width !== 800)
            await page.screenshot({ path: join(shots, 'band-' + width + '.png'), fullPage: true });
        // Scrolled to its end, the roll still shows its note names at the left edge.
        await page.$eval('#roll-box', b => { b.scrollLeft = b.scrollWidth; });
        const names = await page.$eval('.roll-names', n => n.getBoundingClientRect().left - n.closest('.roll-box').getBoundingClientRect().left);
        assert.ok(Math.abs(names) <= 2, 'the names stay at the left edge: ' + names);
        // ... and its title and legend above the plot, inside the box: the legend's copy shows
        // the part of the picture where the preview draws each channel's swatch and name.
        const top = await page.$eval('#playhead', h => parseFloat(h.style.top));
        assert.ok(top >= 40, 'the playhead starts below the title');
        const copies = await page.$$eval('.roll-head, .roll-legend', (parts, plot) => parts.map(p => {
            const r = p.getBoundingClientRect(), b = p.closest('.roll-box').getBoundingClientRect();
            return { left: r.left - b.left, right: r.right - b.left, bottom: r.bottom - b.top, box: b.width,
                from: -parseFloat(getComputedStyle(p).backgroundPositionX), width: r.width };
        }));
        const svg = bandSvg.toString('utf8');
        const legend = Array.from(svg.matchAll(/<rect x="([\d.]+)"[^>]*\/><text x="([\d.]+)"[^>]*>PIC channel #\d</g), m => [Number(m[1]), Number(m[2])]);
        assert.equal(legend.length, 2);
        assert.equal(copies.length, 2);
        for (const c of copies)
            assert.ok(c.left >= 0 && c.right <= c.box && c.bottom <= top + 2, 'the title and legend in the box: ' + JSON.stringify(c));
        const shown = copies[1];
        assert.ok(legend.every(([swatch, name]) => swatch >= shown.from && name + 80 <= shown.from + shown.width),
            JSON.stringify({ legend, shown }));
        assert.deepEqual(page.errors, []);
        await page.context().close();
    }
});

test("make web's server: precompressed files as the browser accepts them, and 400 for a malformed escape", async () => {
    const port = server.address().port;
    const get = (path, headers = {}) => new Promise((resolve, reject) => {
        http.get({ host: '127.0.0.1', port, path, headers }, response => {
            const chunks = [];
            response.on('data', c => chunks.push(c));
            response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
        }).on('error', reject);
    });
    const plain = await get('/picduet.wasm');
    assert.equal(plain.status, 200);
    assert.equal(plain.headers['content-encoding'], undefined);
    const br = await get('/picduet.wasm', { 'Accept-Encoding': 'gzip, deflate, br' });
    assert.equal(br.headers['content-encoding'], 'br');
    assert.ok(zlib.brotliDecompressSync(br.body).equals(plain.body));
    assert.ok(br.body.length < plain.body.length / 2);
    const gz = await get('/app.js', { 'Accept-Encoding': 'gzip' });
    assert.equal(gz.headers['content-encoding'], 'gzip');
    assert.ok(zlib.gunzipSync(gz.body).equals(readFileSync(join(site, 'app.js'))));
    for (const bad of ['/%zz', '/%', '/index.html%E0%A4%A'])
        assert.equal((await get(bad)).status, 400, bad);
    assert.equal((await get('/index.html')).status, 200, 'the server goes on');
});

test('the one-file page works opened from disk', async () => {
    const file = join(scratch, 'picduet.html');
    writeFileSync(file, readFileSync(join(site, 'picduet.html')));
    const page = await newPage(pathToFileURL(file).href);
    await open(page, song('band.mid'));
    await choose(page, 2, 'none');
    await build(page);
    await sameDownloads(page, commandLine('band.mid', ['--voice2', 'none'], 'band'));
    assert.deepEqual(page.errors, []);
    await page.context().close();
});
