// What both web suites need of the native side: the settings ctest passes, a scratch folder
// that goes when the run ends, the generated songs beside the sample, and a native program run
// in a fresh folder of its own, to compare the page and the module with.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';

export function setting(name) {
    const value = process.env[name];
    if (!value)
        throw new Error(name + ' is not set: ctest sets it (tests/CMakeLists.txt)');
    return value;
}

// The native programs; the preview may be missing (built without libsndfile) where a suite
// can do without it.
export function nativePrograms({ previewNeeded }) {
    return {
        picduet: setting('PICDUET_BIN'),
        'picduet-arrange': setting('ARRANGE_BIN'),
        'picduet-preview': previewNeeded ? setting('PREVIEW_BIN') : process.env.PREVIEW_BIN || '',
        'picduet-player': setting('PLAYER_BIN'),
    };
}

// A folder of the run's own, removed when node ends however the suite ends.
export function scratchFolder(prefix) {
    const scratch = mkdtempSync(join(tmpdir(), prefix));
    process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
    return scratch;
}

// The generated songs and the sample, written into SCRATCH/songs; returns that folder.
export function makeSongs(scratch) {
    const songsDir = join(scratch, 'songs');
    mkdirSync(songsDir);
    const made = spawnSync(setting('SONGS_BIN'), [songsDir], { encoding: 'latin1' });
    assert.equal(made.status, 0, made.stdout + made.stderr);
    writeFileSync(join(songsDir, 'demo.mid'), readFileSync(join(setting('SOURCE_DIR'), 'examples', 'demo.mid')));
    return songsDir;
}

let runs = 0;

// ARGV[0] of PROGRAMS run in a fresh folder under SCRATCH holding FILES, with REPLIES on its
// standard input; what it printed, its status and those of OUTPUTS it wrote.
export function runNative(programs, scratch, argv, { files = {}, replies = '', outputs = [] } = {}) {
    const dir = join(scratch, 'native-' + runs++);
    mkdirSync(dir);
    for (const [name, bytes] of Object.entries(files)) {
        mkdirSync(dirname(join(dir, name)), { recursive: true });
        writeFileSync(join(dir, name), bytes);
    }
    // Started under its own name, as a shell on PATH starts it: a program that prints
    // commands names the others from the folder it was started from.
    const r = spawnSync(programs[argv[0]], argv.slice(1), {
        cwd: dir, input: Buffer.from(replies ?? '', 'latin1'), maxBuffer: 1 << 28, argv0: argv[0],
    });
    const written = {};
    for (const name of outputs)
        if (existsSync(join(dir, name)))
            written[name] = readFileSync(join(dir, name));
    rmSync(dir, { recursive: true, force: true });
    return { status: r.status, stdout: r.stdout.toString('latin1'), stderr: r.stderr.toString('latin1'), files: written };
}
