// The web page's module against the native programs: every command line, run as the page's
// worker runs it, prints, ends and writes byte for byte as the native program does; and the
// facts the page shows beside the tools' output agree with what the tools print.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { setting, nativePrograms, scratchFolder, makeSongs, runNative as runIn } from './web_support.mjs';

const site = setting('PICDUET_SITE');
const source = setting('SOURCE_DIR');
const programs = nativePrograms({ previewNeeded: false });
const require = createRequire(import.meta.url);
const { makeRunner } = require(join(site, 'runner.js'));
const protocol = require(join(site, 'protocol.js'));
const createPicduet = require(join(site, 'picduet.js'));
const compiled = await WebAssembly.compile(readFileSync(join(site, 'picduet.wasm')));
const runModule = makeRunner(createPicduet, compiled);

const scratch = scratchFolder('picduet-web-module-');

// The generated songs, and the sample.
const songsDir = makeSongs(scratch);
const songs = {};
for (const name of readdirSync(songsDir).sort())
    songs[name] = readFileSync(join(songsDir, name));

const runNative = (argv, options) => runIn(programs, scratch, argv, options);

function sameBytes(a, b, what) {
    assert.equal(a === undefined, b === undefined, what + ': written by one side only');
    if (a === undefined)
        return;
    assert.equal(a.length, b.length, what + ': sizes differ');
    const x = Buffer.from(a.buffer, a.byteOffset, a.length), y = Buffer.from(b.buffer, b.byteOffset, b.length);
    if (!x.equals(y)) {
        let i = 0;
        while (x[i] === y[i])
            i++;
        assert.fail(what + ': the bytes differ first at offset ' + i);
    }
}

// Runs one command line both ways and requires the same result; returns the module's.
async function same(argv, options = {}) {
    const what = argv.join(' ');
    const m = await runModule(argv, options);
    const n = runNative(argv, options);
    assert.equal(m.failure, null, what + ': the module stopped');
    assert.equal(m.stdout, n.stdout, what + ': standard output');
    assert.equal(m.stderr, n.stderr, what + ': standard error');
    assert.equal(m.status, n.status, what + ': exit status');
    for (const name of options.outputs || [])
        sameBytes(m.files[name], n.files[name], what + ': ' + name);
    return m;
}

const stem = name => name.replace(/\.mid$/, '');

// The listing picduet writes of a song with empty replies to its two or four mapping
// questions (format 0 or the others), from the native program.
function listingOf(name, bytes = songs[name]) {
    const out = stem(name) + '.asm';
    const mapping = bytes[9] === 0 ? '\n\n' : '\n\n\n\n';
    const r = runNative(['picduet'], { files: { [name]: bytes }, replies: `${stem(name)}\n${mapping}${out}\n`, outputs: [out] });
    return r.files[out];
}

test('picduet converts every song as the native converter does, whatever the replies', async () => {
    for (const name of Object.keys(songs)) {
        const s = stem(name);
        const files = { [name]: songs[name] };
        const replies = [
            `${s}\n\n\n\n\n${s}.asm\n`,            // formats 1 and 2: the four mapping questions
            `${s}\n\n\n${s}.asm\n`,                // format 0: two
            `${name}\n2\n0\n1\n3\nout\n`,          // other tracks and channels; out gets .asm
            `${name}\n 0\n-1\n257\n17\n${name}\n`,   // odd replies, and the input named as output
            '',                                     // no reply at all
        ];
        for (const r of replies)
            await same(['picduet'], { files, replies: r, outputs: [s + '.asm', 'out.asm'] });
    }
});

test('picduet: names that do not open, and the end of standard input', async () => {
    const files = { 'demo.mid': songs['demo.mid'] };
    for (const replies of ['nofile\n', 'demo\n\n\n\n\nno/such/folder/out\n', '\n', 'demo\n\n', 'demo', 'x'.repeat(300) + '\n'])
        await same(['picduet'], { files, replies, outputs: ['demo.asm'] });
});

// The text of a <!-- tag --> block of the guide, in its code fence, from whichever page holds
// it (the README or a page of docs/), as the native tests find it: exactly one page may.
function guideBlock(tag) {
    const pages = ['README.md'].concat(readdirSync(join(source, 'docs')).filter(n => n.endsWith('.md')).sort().map(n => 'docs/' + n));
    const open = `<!-- ${tag} -->\n\`\`\`\n`, close = `\`\`\`\n<!-- /${tag} -->`;
    const found = [];
    for (const page of pages) {
        const text = readFileSync(join(source, page), 'latin1');
        for (let start = text.indexOf(open); start >= 0; start = text.indexOf(open, start + 1)) {
            const end = text.indexOf(close, start + open.length);
            if (end >= 0)
                found.push({ page, text: text.slice(start + open.length, end) });
        }
    }
    assert.equal(found.length, 1, `want one ${tag} block in the README or docs/, found: ${found.map(f => f.page).join(' ')}`);
    return found[0].text;
}

test("the dialogue the page shows is the guide's sample session", async () => {
    const block = guideBlock('session');
    const r = await runModule(['picduet'], {
        files: { 'examples/demo.mid': songs['demo.mid'] }, replies: 'examples/demo\n\n\n\n\ndemo\n', outputs: ['demo.asm'],
    });
    assert.equal(r.status, 0);
    assert.equal(r.dialogue, block);
});

test('picduet-arrange reports on every song, and arranges it, as the native one does', async () => {
    for (const name of Object.keys(songs)) {
        const files = { [name]: songs[name] };
        await same(['picduet-arrange', name], { files });
        await same(['picduet-arrange', name, '-o', 'duet.mid'], { files, outputs: ['duet.mid', 'duet.mid.part'] });
    }
});

test('picduet-arrange: every choice the page offers, and the mistakes a user can make', async () => {
    const choices = [
        ['--voice1', '2:2', '--voice2', '1:1'],
        ['--voice2', 'none'],
        ['--voice1', '1:0', '--voice2', '2:3'],
        ['--shift1', '-1', '--shift2', '2'],
        ['--shift1', 'auto', '--shift2', '-10'],
        ['--chords', 'bottom'],
        ['--chords', 'first'],
        ['--from', '2.5', '--to', '9'],
        ['--from', '0.000001'],
        ['--to', '4'],
        ['--fit', '16f628a'],
        ['--fit', '18f2620'],
        ['--fit', '300'],
        ['--fit', '2'],
        ['--voice1', '1:1', '--voice2', 'none', '--wav', 'part.wav'],
        ['--wav', 'duet.wav', '--chords', 'bottom'],
        // mistakes: each is the arranger's own message and status
        ['--chords', 'middle'],
        ['--shift1', '11'],
        ['--from', '9', '--to', '2'],
        ['--from', 'soon'],
        ['--voice1', '99:1'],
        ['--voice1', 'x'],
        ['--fit', '16f84'],
        ['--fit'],
        ['--unknown'],
        ['-o', 'SONG'],
    ];
    for (const name of ['demo.mid', 'band.mid', 'large.mid', 'valid-format2.mid']) {
        const files = { [name]: songs[name] };
        for (const c of choices) {
            const args = c.map(a => a === 'SONG' ? name : a);
            const wavs = ['part.wav', 'duet.wav'];
            await same(['picduet-arrange', name].concat(args), { files, outputs: wavs });
            if (!args.includes('-o'))
                await same(['picduet-arrange', name].concat(args, ['-o', 'duet.mid']), { files, outputs: ['duet.mid'].concat(wavs) });
        }
    }
});

test('bad input: damaged files, a listing, an empty file, files of 262144 bytes or more', async () => {
    const asm = listingOf('demo.mid');
    const junk = new Uint8Array(262144).fill(0x4d);
    const cases = {
        'listing.mid': asm, 'empty.mid': new Uint8Array(0), 'junk.mid': junk,
        'damaged.mid': songs['damaged-cut-in-a-chunk-header.mid'], 'large.mid': songs['large.mid'],
    };
    for (const [name, bytes] of Object.entries(cases)) {
        const files = { [name]: bytes };
        await same(['picduet-arrange', name], { files });
        await same(['picduet-arrange', name, '-o', 'duet.mid'], { files, outputs: ['duet.mid'] });
        await same(['picduet'], { files, replies: `${name}\n\n\n\n\nout\n`, outputs: ['out.asm'] });
        if (programs['picduet-preview'])
            await same(['picduet-preview', name], { files, outputs: [stem(name) + '.wav', stem(name) + '.svg'] });
    }
});

test('picduet-preview renders every listing as the native preview does: summary, WAV, roll', { skip: !programs['picduet-preview'] && 'picduet-preview is not built (no libsndfile)' }, async () => {
    for (const name of ['demo.mid', 'band.mid', 'band-small.mid', 'scale.mid', 'busy.mid', 'valid-format1.mid', 'damaged-tempo-0.mid']) {
        const asm = listingOf(name);
        assert.ok(asm, name + ': picduet wrote no listing');
        const files = { 'tune.asm': asm };
        await same(['picduet-preview', 'tune.asm'], { files, outputs: ['tune.wav', 'tune.svg'] });
        await same(['picduet-preview', 'tune', '--wav', 'w.wav', '--svg', 'r.svg', '--rate', '8000', '--from', '1.5', '--to', '3.25'],
            { files, outputs: ['w.wav', 'r.svg'] });
    }
    const files = { 'demo.asm': listingOf('demo.mid') };
    for (const args of [['--from', '99'], ['--rate', '10'], ['--wav', 'demo.asm'], ['--to', '1', '--from', '2'], ['missing.asm']])
        await same(['picduet-preview', 'demo.asm'].concat(args), { files, outputs: ['demo.wav', 'demo.svg'] });
    // Listings of no time at all: a WAV of no samples.
    for (const text of ["\tdt h'ff',h'ff'\r\n", "\tdt h'00', h'21'\r\n\tdt h'ff',h'ff'\r\n"])
        await same(['picduet-preview', 'short.asm'], { files: { 'short.asm': Buffer.from(text, 'latin1') }, outputs: ['short.wav', 'short.svg'] });
    const bad = { 'bad.asm': Buffer.from('\tdt h\'zz\'\r\n', 'latin1') };
    await same(['picduet-preview', 'bad.asm'], { files: bad, outputs: ['bad.wav', 'bad.svg'] });
});

test("picduet-player builds every listing's .hex as the native one does, for every chip and store", async () => {
    const chips = ['16f628a', '16f648a', '16f88', '16f887', '16f877a', '18f2620'];
    let built = 0;
    for (const name of Object.keys(songs)) {
        const asm = listingOf(name);
        if (!asm)
            continue;  // a file picduet refuses has no listing
        const files = { 'tune.asm': asm };
        for (const chip of chips) {
            const m = await same(['picduet-player', 'tune.asm', '--chip', chip], { files, outputs: ['tune.hex'] });
            if (m.status === 0)
                built++;
        }
        for (const store of ['raw', 'compact'])
            await same(['picduet-player', 'tune', '--store', store, '-o', 'out.hex'], { files, outputs: ['out.hex'] });
    }
    assert.ok(built > 20, 'most listings fit a chip: ' + built);
    // Its refusals: a MIDI file, no note, a listing too long for the chip, an output that is
    // no .hex, the listing as output, a mistake on the command line.
    // Random notes a step apart, 3000 of them: more than the 16F628A holds.
    let long = '', seed = 7;
    for (let i = 0; i < 3000; i++) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        const code = (i % 2) << 7 | (seed >> 8 & 3) << 4 | 1 + (seed >> 12) % 12;
        long += "\tdt h'01',      h'" + code.toString(16).padStart(2, '0') + "'\r\n";
    }
    const files = {
        'demo.asm': listingOf('demo.mid'), 'song.mid': songs['demo.mid'], 'notes.txt': Buffer.from('keep'),
        'rests.asm': Buffer.from("\tdt h'10',      h'00'\t; 1:-\r\n\r\n\tdt h'ff',h'ff'\r\n", 'latin1'),
        'large.asm': Buffer.from(long + "\r\n\tdt h'ff',h'ff'\r\n", 'latin1'),
    };
    for (const args of [['song.mid'], ['rests'], ['large', '--chip', '16f628a'], ['demo', '-o', 'notes.txt'],
        ['demo', '-o', 'demo.asm'], ['demo', '--chip', '16f84a'], ['demo', '--store', 'small'], []])
        await same(['picduet-player'].concat(args), { files, outputs: ['demo.hex', 'large.hex', 'notes.txt'] });
});

test("the preview's rendering reports its progress to the end", async () => {
    const seen = [];
    const r = await runModule(['picduet-preview', 'demo.asm'], {
        files: { 'demo.asm': listingOf('demo.mid') }, onProgress: (done, total) => seen.push([done, total]),
    });
    assert.equal(r.status, 0);
    assert.ok(seen.length > 10, 'progress is reported as it goes');
    const [done, total] = seen[seen.length - 1];
    assert.equal(done, total);
    assert.ok(seen.every(([d], i) => i === 0 || d > seen[i - 1][0]));
});

// The facts the page shows for a song with these options, each field one that the protocol
// declares, and every declared field there.
async function facts(name, args = []) {
    const r = await runModule(['facts', 'song', name].concat(args), { files: { [name]: songs[name] } });
    assert.equal(r.status, 0, r.stderr);
    const answer = JSON.parse(Buffer.from(r.stdout, 'latin1').toString('utf8'));
    assert.deepEqual(Object.keys(answer).sort(), ['facts', 'report', 'status']);
    const f = answer.facts;
    assert.deepEqual(Object.keys(f).sort(), [...protocol.SONG_FACTS].sort(), name);
    for (const p of f.parts)
        assert.deepEqual(Object.keys(p).sort(), [...protocol.PART_FACTS].sort(), name);
    for (const c of f.chips)
        assert.deepEqual(Object.keys(c).sort(), [...protocol.CHIP_FACTS].sort(), name);
    return f;
}

test("one run of the facts gives picduet-arrange's report, or its message, as its command line prints them", async () => {
    const choices = [[], ['--voice2', 'none'], ['--chords', 'bottom', '--from', '2.5'], ['--fit', '16f628a'],
        ['--from', 'soon'], ['--voice1', '99:1'], ['--shift1', '11'], ['--unknown', 'x']];
    for (const name of ['demo.mid', 'band.mid', 'large.mid', 'drums.mid', 'damaged-cut-in-a-chunk-header.mid', 'empty.mid']) {
        const files = { [name]: songs[name] };
        for (const c of choices) {
            const what = [name].concat(c).join(' ');
            const r = await runModule(['facts', 'song', name].concat(c), { files });
            assert.equal(r.status, 0, what + ': ' + r.stderr);
            const answer = JSON.parse(Buffer.from(r.stdout, 'latin1').toString('utf8'));
            for (const key of Object.keys(answer))
                assert.ok(protocol.SONG_ANSWER.includes(key), what + ': ' + key);
            const n = runNative(['picduet-arrange', name].concat(c), { files });
            assert.equal(answer.status, n.status, what);
            if (n.status === 0)
                assert.equal(answer.report, Buffer.from(n.stdout, 'latin1').toString('utf8'), what);
            else
                assert.equal(answer.message, (n.status === 2 ? n.stderr : n.stdout).split('\n')[0], what);
        }
    }
});

test("the page and its worker use the protocol's message types and the facts' declared fields only", () => {
    const types = new Set([...Object.values(protocol.REQUEST), ...Object.values(protocol.ANSWER), ...Object.values(protocol.STAGE)]);
    for (const file of ['app.js', 'worker.js']) {
        const code = readFileSync(join(source, 'web', file), 'utf8');
        // No message type spelled out: a comparison or a type field with a string of its own.
        for (const m of code.matchAll(/\b(?:m|r|request|answer)\.type ===? '([a-z]+)'|\bstage ===? '([a-z]+)'|\btype: '([a-z]+)'/g))
            assert.fail(file + ' names the message type ' + (m[1] || m[2] || m[3]) + ' itself');
        // The song's facts and the roll's, by whatever holds them, read by declared names.
        for (const m of code.matchAll(/\b(?:facts|current)\.([a-z_]+)/g))
            assert.ok(protocol.SONG_FACTS.includes(m[1]), file + ' reads the undeclared fact ' + m[1]);
        for (const m of code.matchAll(/\broll\.([a-z_]+)/g))
            assert.ok(protocol.ROLL_FACTS.includes(m[1]), file + ' reads the undeclared roll fact ' + m[1]);
        // An option of the table, by the names the page gives one, read by declared names, its
        // kind by the protocol's names for them.
        for (const m of code.matchAll(/\b(?:o|(?:voiceOption|option)\([^()]*\))\.([a-z_]+)/g))
            assert.ok(protocol.OPTION_FACTS.includes(m[1]), file + ' reads the undeclared option fact ' + m[1]);
        for (const m of code.matchAll(/\bkind ===? '([a-z]+)'/g))
            assert.fail(file + ' names the option kind ' + m[1] + ' itself');
        assert.ok(types.size > 10);
    }
});

test("the page's parts table is the report's", async () => {
    for (const name of ['demo.mid', 'band.mid', 'large.mid', 'valid-format0.mid', 'valid-format2.mid']) {
        const report = (await runModule(['picduet-arrange', name], { files: { [name]: songs[name] } })).stdout;
        const table = report.slice(report.indexOf('\ntrack ch  name'), report.indexOf('\nNotes C3 to B6 play'));
        const rows = table.split('\n').slice(2);
        const f = await facts(name);
        assert.equal(f.parts.length, rows.length, name);
        const suggested = (p, v) => f.suggested[v].parts.some(s => s.track === p.track && s.channel === p.channel);
        f.parts.forEach((p, i) => {
            // the report's columns, whose names and instruments it cuts to 16 and 23 characters,
            // and the voices that the suggestion takes the part for
            const cut = (text, width) => text.length > width ? text.slice(0, width - 1) + '~' : text;
            const row = String(p.track).padStart(5) + ' ' + String(p.channel).padStart(2) + '  ' +
                cut(p.name, 16).padEnd(16) + ' ' + cut(p.instrument, 23).padEnd(23) + ' ' + String(p.notes).padStart(6) +
                ' ' + p.lowest.padEnd(6) + ' ' + p.highest.padEnd(7) + ' ' + String(p.outside).padStart(7) + ' ' +
                String(p.most).padStart(4) + ' ' + p.first.padStart(8) + ' ' + p.last.padStart(8) +
                [0, 1].filter(v => suggested(p, v)).map(v => '  voice ' + (v + 1)).join('');
            assert.equal(row, rows[i], name + ': part ' + i);
        });
        // The reason of each suggested voice is the report's.
        f.suggested.forEach((s, v) => {
            if (s.parts.length)
                assert.ok(report.split('\n').some(l => l.startsWith('  voice ' + (v + 1) + ': track ' + s.parts[0].track +
                    ' channel ' + s.parts[0].channel) && l.endsWith(', ' + s.reason + ' (suggested)')), name + ': voice ' + (v + 1));
        });
    }
});

test("the words bar counts what picduet-arrange counts for the chip", async () => {
    for (const name of ['demo.mid', 'band.mid', 'band-small.mid', 'scale.mid', 'large.mid']) {
        for (const options of [[], ['--voice2', 'none'], ['--chords', 'bottom'], ['--fit', '16f628a']]) {
            const f = await facts(name, options);
            for (const chip of f.chips) {
                const args = [name].concat(options.filter((a, i) => a !== '--fit' && options[i - 1] !== '--fit'), ['--fit', chip.name]);
                const report = (await runModule(['picduet-arrange'].concat(args), { files: { [name]: songs[name] } })).stdout;
                const line = report.match(/listing: (\d+) table bytes, (\d+) event lines; (\d+) of the (\d+) words of the (\S+)(.*)/);
                assert.ok(line, args.join(' ') + ': no word count in the report');
                assert.equal(Number(line[4]), chip.capacity);
                // The same arrangement: the options fit this chip, or no fit is asked and this
                // one cuts nothing.
                const fit = options.includes('--fit') ? options[options.indexOf('--fit') + 1] : null;
                if (fit === chip.name || (!fit && !line[6].includes('cut')))
                    assert.equal(Number(line[3]), chip.words, args.join(' '));
            }
            assert.deepEqual(f.outcome, (await runModule(['picduet-arrange', name].concat(options), { files: { [name]: songs[name] } }))
                .stdout.match(/^Arranged, they give:\n((?: {2}.*\n)+)/m)[1].trimEnd().split('\n').map(l => l.slice(2)));
        }
    }
});

test('what the page may offer is what picduet-arrange takes', async () => {
    const f = await facts('band.mid');
    const band = { 'band.mid': songs['band.mid'] };
    const takes = (name, value) => runNative(['picduet-arrange', 'band.mid', name, value], { files: band }).status === 0;
    // Its defaults are picduet-arrange's: giving them changes nothing of the arranged file.
    const plain = await runModule(['picduet-arrange', 'band.mid', '-o', 'a.mid'], { files: band, outputs: ['a.mid'] });
    const given = await runModule(['picduet-arrange', 'band.mid', '-o', 'a.mid', '--chords', f.defaults.chords, '--shift1',
        f.defaults.shift1, '--shift2', f.defaults.shift2], { files: band, outputs: ['a.mid'] });
    assert.equal(given.status, 0, given.stderr);
    sameBytes(given.files['a.mid'], plain.files['a.mid'], 'the defaults given');
    // Every option of the usage that takes a value (not a flag such as --long), and no other,
    // with the forms of its value: each form the table gives is taken, and the nearest forms
    // beyond it are refused.
    const usage = runNative(['picduet-arrange', '--help'], {}).stdout.split('\n\n')[0];
    assert.deepEqual(f.options.map(o => o.name).sort(), [...new Set(usage.match(/(?<=\[)-[-a-z0-9]+(?= )/g))].sort());
    const kinds = Object.values(protocol.OPTION_KIND);
    const part = f.parts.map(p => p.track + ':' + p.channel);
    for (const o of f.options) {
        assert.deepEqual(Object.keys(o).sort(), [...protocol.OPTION_FACTS].sort(), o.name);
        assert.ok(kinds.includes(o.kind), o.name + ': ' + o.kind);
        const forms = { taken: o.words.slice(), refused: [] };
        if (o.kind === protocol.OPTION_KIND.PARTS) {
            forms.taken.push(part[0], part[1]);
            (o.several ? forms.taken : forms.refused).push(part[0] + ',' + part[1]);
            if (!o.words.length)
                forms.refused.push('none');
            forms.refused.push(part[0] + ';' + part[1], '1:17');
        } else if (o.kind === protocol.OPTION_KIND.OCTAVES) {
            assert.ok(o.lowest < 0 && o.highest > 0, o.name);
            forms.taken.push(String(o.lowest), String(o.highest), '0', '+1');
            forms.refused.push(String(o.lowest - 1), String(o.highest + 1), 'up');
        } else if (o.kind === protocol.OPTION_KIND.WORD) {
            assert.ok(o.words.length > 1, o.name);
            forms.refused.push('middle', o.words[0].toUpperCase());
        } else if (o.kind === protocol.OPTION_KIND.SECONDS) {
            forms.taken.push('2.5');
            forms.refused.push('soon', '-1');
        } else if (o.kind === protocol.OPTION_KIND.FIT) {
            forms.taken.push(...f.chips.map(c => c.name));
            forms.refused.push('16f84');
        }
        if (o.kind !== protocol.OPTION_KIND.PARTS)
            assert.equal(o.several, false, o.name);
        for (const value of forms.taken)
            assert.ok(takes(o.name, value), o.name + ' ' + value + ' is taken');
        for (const value of forms.refused)
            assert.ok(!takes(o.name, value), o.name + ' ' + value + ' is refused');
    }
    assert.deepEqual(f.options.filter(o => o.words.includes('none')).map(o => o.name), ['--voice2']);
});

test("the playhead's time axis is the piano roll's", { skip: !programs['picduet-preview'] && 'picduet-preview is not built' }, async () => {
    for (const name of ['demo.mid', 'band.mid', 'scale.mid']) {
        const files = { 'tune.asm': listingOf(name) };
        const roll = JSON.parse((await runModule(['facts', 'roll', 'tune.asm'], { files })).stdout);
        assert.deepEqual(Object.keys(roll).sort(), [...protocol.ROLL_FACTS].sort());
        const preview = await runModule(['picduet-preview', 'tune.asm'], { files, outputs: ['tune.svg'] });
        const summary = preview.stdout.match(/duration: ([\d.]+) s/);
        assert.equal(roll.duration.toFixed(3), summary[1]);
        const svg = Buffer.from(preview.files['tune.svg']).toString('latin1');
        // The frame round the notes spans the whole tune.
        const frame = svg.match(/<rect x="([\d.]+)" y="[\d.]+" width="([\d.]+)" height="[\d.]+" fill="none"/);
        assert.equal(roll.x_from.toFixed(2), frame[1]);
        assert.equal((roll.x_to - roll.x_from).toFixed(2), frame[2]);
    }
});

test('the module names its tools, and runs no other', async () => {
    const listed = await runModule(['tools']);
    assert.equal(listed.status, 0);
    assert.deepEqual(listed.stdout.split('\n').filter(Boolean), ['picduet', 'picduet-arrange', 'picduet-preview', 'picduet-player', 'facts']);
    const other = await runModule(['gpasm', 'demo.asm']);
    assert.equal(other.status, 2);
    assert.match(other.stderr, /no tool "gpasm"/);
    const converter = await runModule(['picduet', 'demo.mid']);
    assert.equal(converter.status, 2, 'picduet takes its replies, no arguments');
});
