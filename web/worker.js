// picduet's page worker: the page's work runs here, so the page never freezes. Each step is one
// of the tools' own command lines in the module (runner.js); the worker chains them as the
// README's workflow does and hands the page what they printed and wrote.
/* global PicduetRunner, PicduetProtocol, createPicduet, PICDUET_WASM_BASE64, importScripts */
'use strict';

if (typeof PicduetRunner === 'undefined')
    importScripts('protocol.js', 'runner.js', 'picduet.js');
const { REQUEST, ANSWER, STAGE } = PicduetProtocol;

// The song the page opened: its name in the module's folder and its bytes.
let song = null;
let runTool = null;

// The module is compiled once; every run instantiates it afresh.
async function compileModule() {
    if (typeof PICDUET_WASM_BASE64 === 'string') {
        const raw = atob(PICDUET_WASM_BASE64);
        const bytes = new Uint8Array(raw.length);
        for (let i = 0; i < raw.length; i++)
            bytes[i] = raw.charCodeAt(i);
        return WebAssembly.compile(bytes);
    }
    const response = await fetch('picduet.wasm');
    if (!response.ok)
        throw new Error('picduet.wasm: ' + response.status + ' ' + response.statusText);
    return WebAssembly.compile(await response.arrayBuffer());
}

// The tools the module has: the player's .hex is built only by a module that has the player.
let tools = new Set();

// The tools print a file name as the bytes the browser gave it, UTF-8: shown so, not byte by
// byte as the runner keeps them (a byte that is no UTF-8 shows as a replacement character).
const utf8 = new TextDecoder();
function readable(result) {
    const decode = text => utf8.decode(PicduetRunner.bytesOf(text));
    for (const key of ['stdout', 'stderr', 'dialogue'])
        result[key] = decode(result[key]);
    for (const part of result.dialogueParts)
        part.text = decode(part.text);
    return result;
}

const ready = compileModule().then(async compiled => {
    const run = PicduetRunner.makeRunner(createPicduet, compiled);
    runTool = async (argv, options) => readable(await run(argv, options));
    tools = new Set((await runTool(['tools'])).stdout.split('\n').filter(Boolean));
});

// What the page is told of a run: the command as typed, its status and its output.
function summary(result) {
    return {
        argv: result.argv, status: result.status, stdout: result.stdout, stderr: result.stderr,
        failure: result.failure,
    };
}

// The one line a tool says when it fails: its message on standard output or standard error.
function failed(result) {
    if (result.status === 0)
        return null;
    if (result.failure)
        return 'the module stopped: ' + result.failure;
    // picduet's message is the last line of its dialogue; a companion's starts with its name.
    const shown = result.argv[0] === 'picduet' ? result.dialogue : result.stdout + '\n' + result.stderr;
    const text = shown.split('\n').map(l => l.trim()).filter(Boolean);
    const own = text.find(l => /^picduet[a-z-]*: /.test(l)) || text[text.length - 1];
    return own || 'exit status ' + result.status;
}

// The song as an operand: a name that starts with '-' would read as an option, so it is
// given as ./NAME, as in a shell.
function songArg() {
    return song.name.startsWith('-') ? './' + song.name : song.name;
}

function arrangeArgs(choices) {
    return [songArg()].concat(choices || []);
}

// The report and the facts of the song for the page's choices (arrange's options), in one
// run of the module's facts: picduet-arrange's report as its command line prints it, and
// what the page shows beside it; or picduet-arrange's own message for a choice or a file it
// refuses.
async function consider(choices) {
    const files = { [song.name]: song.bytes };
    const run = await runTool(['facts', 'song'].concat(arrangeArgs(choices)), { files });
    if (run.status !== 0)
        return { message: failed(run) || run.stderr.trim() };
    const answer = JSON.parse(run.stdout);
    if (answer.status !== 0)
        return { message: answer.message };
    return { report: answer.report, facts: answer.facts };
}

// The README's workflow: picduet-arrange SONG -o STEM-duet.mid, then picduet with the replies
// that convert it (its name, empty replies to the mapping questions, the listing's name),
// then picduet-preview on the listing, and picduet-player for the chip where the module has
// it. Each step's files go into the next one's folder.
async function build(choices, chip, duet, progress) {
    const steps = [];
    const arranged = await runTool(['picduet-arrange', songArg(), '-o', duet + '.mid'].concat(choices || []), {
        files: { [song.name]: song.bytes }, outputs: [duet + '.mid'],
    });
    steps.push(summary(arranged));
    if (arranged.status !== 0 || !arranged.files[duet + '.mid'])
        return { steps, names: { duet }, message: failed(arranged) };
    const mid = arranged.files[duet + '.mid'];
    progress(STAGE.CONVERTING);

    // The arranged file is format 0: picduet asks for its name, the MIDI channel of each PIC
    // channel (the empty replies take channels 1 and 2) and the listing's name.
    const replies = duet + '\n\n\n' + duet + '\n';
    const converted = await runTool(['picduet'], {
        files: { [duet + '.mid']: mid }, replies, outputs: [duet + '.asm'],
    });
    steps.push(Object.assign(summary(converted), { replies, dialogue: converted.dialogue, dialogueParts: converted.dialogueParts }));
    if (converted.status !== 0 || !converted.files[duet + '.asm'])
        return { steps, names: { duet }, mid, message: failed(converted) };
    const asm = converted.files[duet + '.asm'];
    progress(STAGE.RENDERING, 0);

    let shown = 0;
    const previewed = await runTool(['picduet-preview', duet + '.asm'], {
        files: { [duet + '.asm']: asm }, outputs: [duet + '.wav', duet + '.svg'],
        onProgress(done, total) {
            const now = Date.now();
            if (now - shown > 100 || done === total) {
                shown = now;
                progress(STAGE.RENDERING, total ? done / total : 1);
            }
        },
    });
    steps.push(summary(previewed));
    // A preview refused (a tune of more than an hour) still leaves the listing and the .hex to
    // build: the page says why there is nothing to hear.
    const heard = previewed.status === 0;
    const rolled = heard ? await runTool(['facts', 'roll', duet + '.asm'], { files: { [duet + '.asm']: asm } }) : null;
    const result = {
        steps, mid, asm, wav: previewed.files[duet + '.wav'], svg: previewed.files[duet + '.svg'],
        roll: rolled && rolled.status === 0 ? JSON.parse(rolled.stdout) : null, names: { duet },
    };
    if (!heard)
        result.message = failed(previewed);
    if (tools.has('picduet-player')) {
        progress(STAGE.ASSEMBLING);
        const played = await runTool(['picduet-player', duet + '.asm', '--chip', chip, '-o', duet + '.hex'], {
            files: { [duet + '.asm']: asm }, outputs: [duet + '.hex'],
        });
        steps.push(summary(played));
        result.hex = played.files[duet + '.hex'];
        if (played.status !== 0)
            result.message = (result.message ? result.message + '\n' : '') + failed(played);
    }
    return result;
}

// One part alone, as the chip would play it: picduet-arrange's --wav with the page's options
// for it (the part as voice 1, no voice 2), the listing picduet writes of it rendered as
// picduet-preview does.
async function hearPart(choices) {
    const heard = await runTool(['picduet-arrange', songArg(), '--wav', 'part.wav'].concat(choices || []), {
        files: { [song.name]: song.bytes }, outputs: ['part.wav'],
    });
    if (heard.status !== 0 || !heard.files['part.wav'])
        return { message: failed(heard) };
    return { wav: heard.files['part.wav'] };
}

// Requests are served one at a time, in order; a newer request for the facts of the choices
// replaces one still waiting, so quick changes never queue up.
const queue = [];
let busy = false;

async function serve(request) {
    const reply = (type, body, transfer) => self.postMessage(Object.assign({ id: request.id, type }, body), transfer || []);
    const started = performance.now();
    try {
        await ready;
        if (request.type === REQUEST.OPEN) {
            song = { name: request.name, bytes: new Uint8Array(request.bytes), stem: 'tune-duet' };
            const result = await consider([]);
            // The names a build writes come from the song's own (files::duet_name): song.mid
            // gives song-duet.mid in the module's folder.
            if (result.facts)
                song.stem = result.facts.stem.replace(/^.*[\/\\]/, '');
            reply(ANSWER.OPENED, Object.assign(result, { ms: performance.now() - started }));
        } else if (request.type === REQUEST.CONSIDER) {
            reply(ANSWER.CONSIDERED, Object.assign(await consider(request.choices), { ms: performance.now() - started }));
        } else if (request.type === REQUEST.BUILD) {
            const result = await build(request.choices, request.chip, song.stem,
                (stage, share) => reply(ANSWER.PROGRESS, { stage, share }));
            const transfer = ['mid', 'asm', 'wav', 'svg', 'hex'].filter(k => result[k]).map(k => result[k].buffer);
            reply(ANSWER.BUILT, Object.assign(result, { ms: performance.now() - started }), transfer);
        } else if (request.type === REQUEST.PART) {
            const result = await hearPart(request.choices);
            reply(ANSWER.PART, result, result.wav ? [result.wav.buffer] : []);
        } else if (request.type === REQUEST.HELLO) {
            reply(ANSWER.READY, { ms: performance.now() - started, tools: Array.from(tools) });
        }
    } catch (e) {
        reply(ANSWER.ERROR, { message: String(e && e.message || e) });
    }
}

async function drain() {
    if (busy)
        return;
    busy = true;
    while (queue.length)
        await serve(queue.shift());
    busy = false;
}

self.onmessage = event => {
    const request = event.data;
    if (request.type === REQUEST.CONSIDER) {
        const waiting = queue.findIndex(r => r.type === REQUEST.CONSIDER);
        if (waiting >= 0) {
            self.postMessage({ id: queue[waiting].id, type: ANSWER.SUPERSEDED });
            queue.splice(waiting, 1);
        }
    }
    queue.push(request);
    drain();
};
