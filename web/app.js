// picduet's page: the choices, the parts table, the words bar, the preview and the downloads.
// Everything the page shows comes from the tools' own code in the worker (worker.js): the page
// only turns the user's choices into the tools' options and shows what the tools answer.
/* global PICDUET_WORKER_SOURCE, PICDUET_SAMPLE_BASE64, PicduetProtocol */
'use strict';

const $ = id => document.getElementById(id);
const { REQUEST, ANSWER, STAGE, OPTION_KIND } = PicduetProtocol;

// Timings for the measurements in docs/web-page.md, from the page's start (performance.now()).
window.picduetTimes = {};

// ---- the worker ----

function startWorker() {
    // The one-file page carries the worker's source with it: a page opened from disk may not
    // load a script or the module from a file, but it may start a worker from its own text.
    if (typeof PICDUET_WORKER_SOURCE === 'string')
        return new Worker(URL.createObjectURL(new Blob([PICDUET_WORKER_SOURCE], { type: 'text/javascript' })));
    return new Worker('worker.js');
}

const worker = startWorker();
let nextId = 1;
const waiting = new Map();
const progressHandlers = new Map();

// The requests still with the worker, on the page's root element: data-busy="0" when idle.
function setBusy() {
    document.documentElement.dataset.busy = String(waiting.size);
}

// Sends a request; resolves with the worker's answer (null when a newer request replaced it).
function ask(type, body, onProgress, transfer) {
    const id = nextId++;
    return new Promise(resolve => {
        waiting.set(id, answer => {
            resolve(answer);
            setBusy();
        });
        setBusy();
        if (onProgress)
            progressHandlers.set(id, onProgress);
        worker.postMessage(Object.assign({ id, type }, body), transfer || []);
    });
}

worker.onmessage = event => {
    const m = event.data;
    if (m.type === ANSWER.PROGRESS) {
        const handler = progressHandlers.get(m.id);
        if (handler)
            handler(m.stage, m.share);
        return;
    }
    const resolve = waiting.get(m.id);
    waiting.delete(m.id);
    progressHandlers.delete(m.id);
    if (resolve)
        resolve(m.type === ANSWER.SUPERSEDED ? null : m);
};

worker.onerror = event => {
    $('engine').textContent = 'The tools could not start in this browser: ' + (event.message || 'unknown error');
    $('engine').classList.add('bad');
};

// ---- state ----

const state = {
    song: null,          // { name }
    facts: null,         // the song's facts with no options: parts, suggestion, chips
    current: null,       // the facts for the choices now made
    voice: [[], []],     // the parts ("T:C") chosen for each voice, or the word its option takes for none
    fit: false,
    built: null,         // the last build
    builtArgs: null,     // the options and the chip it was built with
    opened: 0,           // files opened so far, on the root element as data-opened
    considerId: 0,
};

// ---- small helpers ----

function show(element, visible) {
    element.hidden = !visible;
}

function say(element, text) {
    element.textContent = text || '';
    show(element, !!text);
}

function key(part) {
    return part.track + ':' + part.channel;
}

// A shell word, quoted where a shell would read it otherwise.
function shellWord(word) {
    return /^[A-Za-z0-9_./:,=+-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
}

function shellLine(args) {
    return args.map(shellWord).join(' ');
}

function blobUrl(bytes, type) {
    return URL.createObjectURL(new Blob([bytes], { type }));
}

// ---- the options of picduet-arrange that the choices make ----

// An option of picduet-arrange's own table (facts.options), with the forms its value takes.
function option(name) {
    return state.facts.options.find(o => o.name === name);
}

function voiceOption(v) {
    return option('--voice' + (v + 1));
}

// The word a voice's option takes for no part at all ("none"), where it takes one.
function silentWord(v) {
    const o = voiceOption(v);
    return o && o.kind === OPTION_KIND.PARTS ? o.words[0] : undefined;
}

function sameParts(a, b) {
    return a.length === b.length && a.every((k, i) => k === b[i]);
}

function suggestedKeys(v) {
    const parts = state.facts.suggested[v].parts;
    return parts.length === 0 ? [silentWord(v)] : parts.map(key);
}

// Only what differs from picduet-arrange's defaults is given, so the defaults are the plain
// `picduet-arrange SONG -o OUT` of the command line.
function arrangeOptions() {
    const args = [];
    for (let v = 0; v < 2; v++) {
        const chosen = state.voice[v];
        if (!sameParts(chosen, suggestedKeys(v)))
            args.push('--voice' + (v + 1), chosen.join(','));
    }
    const defaults = state.facts.defaults;
    for (const element of document.querySelectorAll('[data-option]')) {
        const value = element.value.trim();
        if (!element.closest('label').hidden && value !== (defaults[element.id] || ''))
            args.push(element.dataset.option, value);
    }
    if (state.fit)
        args.push('--fit', $('chip').value);
    return args;
}

// ---- opening a file ----

async function openFile(file) {
    window.picduetTimes.chosen = performance.now();
    const bytes = new Uint8Array(await file.arrayBuffer());
    // A name without an extension gets .mid, as the tools would look for it.
    const name = /\.[^./\\]*$/.test(file.name) ? file.name : file.name + '.mid';
    $('file-name').textContent = file.name + ' (' + bytes.length + ' bytes)';
    say($('open-message'), '');
    show($('voices-section'), false);
    show($('build-section'), false);
    stopSound();
    $('engine').textContent = 'Reading ' + file.name + '…';
    const answer = await ask(REQUEST.OPEN, { name, bytes: bytes.buffer }, null, [bytes.buffer]);
    $('engine').textContent = 'Ready.';
    if (answer.type === ANSWER.ERROR || answer.message) {
        say($('open-message'), answer.type === ANSWER.ERROR ? 'The tools stopped: ' + answer.message : answer.message);
        state.song = null;
        markOpened();
        return;
    }
    state.song = { name };
    document.title = file.name + ' · picduet';
    state.facts = answer.facts;
    state.fit = false;
    state.built = null;
    state.voice = [suggestedKeys(0), suggestedKeys(1)];
    fillChoices();
    fillChips(answer.facts.chips);
    fillParts();
    showConsidered(answer);
    show($('voices-section'), true);
    show($('build-section'), true);
    show($('result'), false);
    say($('build-message'), '');
    $('build-state').textContent = '';
    window.picduetTimes.report = performance.now();
    markOpened();
    // Where nothing needs choosing (the suggested voices fit the chip), the result comes at once.
    const chip = answer.facts.chips[0];
    if (!answer.facts.empty && chip.words <= chip.capacity)
        await build();
}

// A new file starts from picduet-arrange's defaults, the chip included. The choices offered
// are its own options, each control naming the option it gives, and a list offers the forms
// that picduet-arrange's table gives the option's value: its words, then its whole numbers.
function fillChoices() {
    for (const element of document.querySelectorAll('[data-option]')) {
        const o = option(element.dataset.option);
        element.closest('label').hidden = !o;
        if (o && element.tagName === 'SELECT') {
            element.textContent = '';
            const values = o.words.slice();
            if (o.kind === OPTION_KIND.OCTAVES)
                for (let n = o.lowest; n <= o.highest; n++)
                    values.push(String(n));
            for (const value of values) {
                const item = document.createElement('option');
                item.value = value;
                item.textContent = /^[1-9]/.test(value) ? '+' + value : value;
                element.appendChild(item);
            }
        }
        element.value = state.facts.defaults[element.id] || '';
    }
    show($('fit'), !!option('--fit'));
}

// The root element counts the files opened, for whoever waits for a file's own result.
function markOpened() {
    document.documentElement.dataset.opened = String(++state.opened);
}

// Every chip, grouped by its family (PIC16, PIC18) in the order the tools give them.
function fillChips(chips) {
    const select = $('chip');
    select.textContent = '';
    const groups = new Map();
    for (const chip of chips) {
        if (!groups.has(chip.family)) {
            const group = document.createElement('optgroup');
            group.label = chip.family;
            groups.set(chip.family, group);
            select.appendChild(group);
        }
        const option = document.createElement('option');
        option.value = chip.name;
        option.textContent = chip.name.toUpperCase().replace(/^/, 'PIC') + ' (' + chip.capacity + ' words)';
        groups.get(chip.family).appendChild(option);
    }
    select.value = chips[0].name;
}

// The sample, "Frere Jacques" as a round: from the site, or from inside the one-file page.
async function openSample() {
    let bytes;
    if (typeof PICDUET_SAMPLE_BASE64 === 'string') {
        bytes = Uint8Array.from(atob(PICDUET_SAMPLE_BASE64), c => c.charCodeAt(0));
    } else {
        const response = await fetch('demo.mid');
        bytes = new Uint8Array(await response.arrayBuffer());
    }
    await openFile(new File([bytes], 'demo.mid', { type: 'audio/midi' }));
}

// ---- the parts table ----

function fillParts() {
    const facts = state.facts;
    const body = document.querySelector('#parts tbody');
    body.textContent = '';
    const several = [0, 1].map(v => !!voiceOption(v) && voiceOption(v).several);
    const silent = [0, 1].map(silentWord);
    const reasons = [0, 1].map(v => facts.suggested[v]);
    // Each cell carries its column's name, which a narrow screen shows beside the value.
    const labels = Array.from(document.querySelectorAll('#parts thead th'), th => th.textContent);
    const cell = (row, text, cls) => {
        const td = document.createElement('td');
        td.textContent = text;
        if (cls)
            td.className = cls;
        if (!cls || !/-row/.test(cls))
            td.dataset.label = labels[row.children.length];
        row.appendChild(td);
        return td;
    };
    const chooser = (row, v, value) => {
        const td = document.createElement('td');
        const input = document.createElement('input');
        const none = value === silent[v];
        input.type = several[v] && !none ? 'checkbox' : 'radio';
        input.name = 'voice' + (v + 1);
        input.value = value;
        input.setAttribute('aria-label', 'voice ' + (v + 1) + ': ' + (none ? value : 'track ' + value.replace(':', ' channel ')));
        input.addEventListener('change', () => choosePart(v, value, input.checked));
        roving(input, input.name);
        td.appendChild(input);
        row.appendChild(td);
        return td;
    };
    for (const part of facts.parts) {
        const row = document.createElement('tr');
        row.dataset.part = key(part);
        chooser(row, 0, key(part));
        chooser(row, 1, key(part));
        const hear = document.createElement('td');
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'hear';
        button.textContent = '▶';
        button.setAttribute('aria-label', 'hear track ' + part.track + ' channel ' + part.channel + ' alone');
        button.addEventListener('click', () => hearPart(part, button));
        roving(button, 'hear');
        hear.appendChild(button);
        row.appendChild(hear);
        cell(row, part.track, 'num');
        cell(row, part.channel, 'num');
        const name = cell(row, part.name, 'text name');
        for (let v = 0; v < 2; v++) {
            if (reasons[v].parts.some(s => s.track === part.track && s.channel === part.channel)) {
                const badge = document.createElement('span');
                badge.className = 'badge v' + (v + 1);
                badge.textContent = 'voice ' + (v + 1) + ': ' + reasons[v].reason;
                name.appendChild(badge);
            }
        }
        cell(row, part.instrument, 'text');
        cell(row, part.notes, 'num');
        cell(row, part.lowest);
        cell(row, part.highest);
        // What the arrangement must fold into range once the part takes its octave shift:
        // notes that the shift brings in are no loss.
        const outside = cell(row, part.outside_shifted, part.outside_shifted ? 'num warn' : 'num');
        outside.title = part.outside + ' outside C3 to B6 as written, ' + part.outside_shifted + ' after its octave shift';
        cell(row, part.most, 'num');
        cell(row, part.first + ' – ' + part.last);
        if (part.drums)
            row.classList.add('drums');
        body.appendChild(row);
    }
    if (facts.parts.length === 0) {
        const row = document.createElement('tr');
        const td = cell(row, 'No part holds notes: picduet-arrange’s report below says what the file holds.', 'empty-row');
        td.colSpan = 13;
        body.appendChild(row);
    }
    // A voice whose option takes a word for no part: one more row, where that voice is silent.
    if (silent.some(Boolean)) {
        const row = document.createElement('tr');
        row.dataset.part = silent.find(Boolean);
        for (let v = 0; v < 2; v++) {
            if (silent[v])
                chooser(row, v, silent[v]);
            else
                cell(row, '', 'blank-row');
        }
        const silenced = [0, 1].filter(v => silent[v]).map(v => '#' + (v + 1)).join(' or ');
        const td = cell(row, silent.find(Boolean) + ': PIC channel ' + silenced + ' stays silent', 'none-row');
        td.colSpan = 11;
        body.appendChild(row);
    }
    markChoices();
    for (const column of COLUMNS) {
        const controls = columnOf(column);
        if (controls.length)
            takeStop(controls.find(c => c.checked) || controls[0]);
    }
}

// ---- the keyboard in the parts table ----

// Each column of the parts table (voice 1's choosers, voice 2's, the play buttons) is one
// stop for Tab, however many parts the file has: the stop roves to the control last focused.
// Up and Down (Home and End) move within the column, Left and Right to the same row's
// neighbour in the next column; Space ticks, chooses or plays, as ever.
const COLUMNS = ['voice1', 'voice2', 'hear'];

function columnOf(column) {
    return Array.from(document.querySelectorAll('#parts tbody [data-column="' + column + '"]'));
}

function takeStop(control) {
    for (const other of columnOf(control.dataset.column))
        other.tabIndex = other === control ? 0 : -1;
}

function roving(control, column) {
    control.dataset.column = column;
    control.addEventListener('focus', () => takeStop(control));
    control.addEventListener('keydown', event => moveInTable(event, control));
}

function moveInTable(event, control) {
    const column = columnOf(control.dataset.column);
    const at = column.indexOf(control);
    let next = null;
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
        next = column[at + (event.key === 'ArrowDown' ? 1 : -1)] || control;
    } else if (event.key === 'Home' || event.key === 'End') {
        next = column[event.key === 'Home' ? 0 : column.length - 1];
    } else if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
        // the same row's control in the column beside, where the row has one
        const row = control.closest('tr');
        const step = event.key === 'ArrowRight' ? 1 : -1;
        for (let c = COLUMNS.indexOf(control.dataset.column) + step; c >= 0 && c < COLUMNS.length && !next; c += step)
            next = row.querySelector('[data-column="' + COLUMNS[c] + '"]');
        next = next || control;
    } else {
        return;
    }
    // A radio would otherwise be chosen by the arrows themselves: here they only move.
    event.preventDefault();
    next.focus();
}

function markChoices() {
    for (const input of document.querySelectorAll('#parts input')) {
        const v = input.name === 'voice1' ? 0 : 1;
        input.checked = state.voice[v].includes(input.value);
    }
}

function choosePart(v, value, checked) {
    const several = voiceOption(v).several;
    const silent = silentWord(v);
    let chosen = state.voice[v].filter(k => k !== silent);
    if (value === silent || !several)
        chosen = checked ? [value] : chosen;
    else if (checked && !chosen.includes(value))
        chosen.push(value);
    else if (!checked)
        chosen = chosen.filter(k => k !== value);
    // A voice always has a part, or none where picduet-arrange takes none.
    if (chosen.length === 0)
        chosen = state.voice[v];
    state.voice[v] = chosen;
    markChoices();
    consider();
}

// ---- the facts of the choices: the words bar and what arranging does ----

async function consider() {
    if (!state.song)
        return;
    const id = ++state.considerId;
    const answer = await ask(REQUEST.CONSIDER, { choices: arrangeOptions() });
    if (!answer || id !== state.considerId)
        return;  // a newer choice is on its way
    showConsidered(answer);
    markStale();
}

function showConsidered(answer) {
    $('report').textContent = answer.report || '';
    say($('choice-message'), answer.message || '');
    $('build').disabled = !!answer.message;
    state.current = answer.facts || null;
    if (!answer.facts) {
        // A choice the arranger refuses leaves no figures of an earlier one standing.
        $('outcome').textContent = '';
        $('words-text').textContent = '';
        $('bar-fill').style.width = '0';
        delete $('bar').dataset.words;
        say($('song-note'), '');
        return;
    }
    const facts = answer.facts;
    const f = state.facts;
    $('song-line').textContent = state.song.name + ': format ' + f.format + ', ' + f.tracks +
        (f.tracks === 1 ? ' track' : ' tracks') + ', division ' + f.division + (f.name ? ', "' + f.name + '"' : '');
    const outcome = $('outcome');
    outcome.textContent = '';
    for (const line of facts.outcome) {
        const li = document.createElement('li');
        li.textContent = line;
        outcome.appendChild(li);
    }
    showWords();
}

// What the page says of the tune in its own words, as soon as the facts are known: nothing to
// arrange, or a tune too long for the chip chosen.
function songNote() {
    const facts = state.current;
    if (!facts)
        return '';
    const chip = facts.chips.find(c => c.name === $('chip').value) || facts.chips[0];
    const fits = facts.chips.filter(c => c.words <= c.capacity && c.name !== chip.name).map(c => 'the ' + c.name.toUpperCase());
    if (facts.empty === 'drums')
        return 'This file holds only drums, which the voices leave out: tick a drums part as voice 1 to play its notes.';
    if (facts.empty === 'window')
        return 'No note of the voices starts between From and To: widen the window.';
    if (facts.empty)
        return 'No note to arrange: the file holds none.';
    if (chip.words > chip.capacity && !state.fit)
        return 'The tune is too long for the ' + chip.name.toUpperCase() + ': click “Fit it into the chip” to cut it' +
            (fits.length ? ', or choose ' + fits.join(' or ') + ' in the chip list, which holds it whole.' : '.');
    return '';
}

function showWords() {
    const facts = state.current;
    if (!facts)
        return;
    const chip = facts.chips.find(c => c.name === $('chip').value) || facts.chips[0];
    const share = chip.words / chip.capacity;
    const over = chip.words > chip.capacity;
    $('bar-fill').style.width = Math.min(100, share * 100).toFixed(1) + '%';
    $('bar').classList.toggle('over', over);
    $('bar').dataset.words = chip.words;
    $('bar').dataset.capacity = chip.capacity;
    $('words-text').textContent = chip.words + ' of ' + chip.capacity + ' words of the ' + chip.name +
        (over ? ': ' + (chip.words - chip.capacity) + ' words too many' : ' (' + Math.round(share * 100) + ' %)');
    const fit = $('fit');
    fit.textContent = state.fit ? 'Fitted to the ' + chip.name + ': undo' : 'Fit it into the ' + chip.name;
    fit.classList.toggle('primary', over && !state.fit);
    fit.setAttribute('aria-pressed', state.fit ? 'true' : 'false');
    say($('song-note'), songNote());
}

// What a build was made of: the options and the chip.
function builtOf() {
    return shellLine(arrangeOptions()) + ' / ' + $('chip').value;
}

function markStale() {
    if (!state.built)
        return;
    const stale = builtOf() !== state.builtArgs;
    $('build-state').textContent = stale ? 'The choices have changed since this build: build it again.' : '';
    $('result').classList.toggle('stale', stale);
}

// ---- building ----

async function build() {
    const choices = arrangeOptions();
    $('build').disabled = true;
    stopSound();
    say($('build-message'), '');
    const progress = $('build-progress');
    show(progress, true);
    progress.removeAttribute('value');
    $('build-state').textContent = 'Arranging…';
    window.picduetTimes.building = performance.now();
    window.picduetTimes.stages = [];
    const answer = await ask(REQUEST.BUILD, { choices, chip: $('chip').value }, (stage, share) => {
        window.picduetTimes.stages.push({ stage, share, at: performance.now() });
        if (stage === STAGE.CONVERTING) {
            $('build-state').textContent = 'Converting…';
        } else if (stage === STAGE.ASSEMBLING) {
            $('build-state').textContent = 'Building the chip’s program…';
        } else if (stage === STAGE.RENDERING) {
            $('build-state').textContent = 'Rendering the sound… ' + Math.round(share * 100) + ' %';
            progress.value = share;
        }
    });
    show(progress, false);
    $('build').disabled = false;
    $('build-state').textContent = '';
    if (answer.type === ANSWER.ERROR) {
        say($('build-message'), 'The tools stopped: ' + answer.message);
        return;
    }
    showBuild(answer, choices);
    window.picduetTimes.result = performance.now();
    // The result has the focus: a keyboard or a screen reader goes on from there.
    $(answer.message ? 'build-message' : 'result-heading').focus();
}

function showBuild(answer, choices) {
    const names = answer.names;
    const commands = [];
    const arrange = answer.steps[0];
    commands.push(shellLine(arrange.argv));
    const convert = answer.steps[1];
    if (convert)
        commands.push("printf '" + convert.replies.replace(/\n/g, '\\n') + "' | picduet");
    for (const step of answer.steps.slice(2))
        commands.push(shellLine(step.argv));
    $('commands').textContent = commands.join('\n');
    // The one command that takes the same way, and checks the .hex on gpsim's chip.
    const one = ['picduet-player', arrange.argv[1]].concat(choices.filter((word, i) => word !== '--fit' &&
        choices[i - 1] !== '--fit'));
    const chip = builtChip(answer);
    if (chip && chip !== $('chip').options[0].value)
        one.push('--chip', chip);
    $('one-command').textContent = shellLine(one.concat(['--verify']));
    // picduet's dialogue, the replies as typed: an empty reply is just Enter.
    const dialogue = $('dialogue');
    dialogue.textContent = '';
    for (const part of convert ? convert.dialogueParts : []) {
        const span = document.createElement('span');
        span.textContent = part.text;
        if (part.typed) {
            span.className = 'typed';
            span.title = part.text ? 'typed: ' + part.text : 'Enter: the default';
        }
        dialogue.appendChild(span);
    }
    $('outputs').textContent = answer.steps.map(s => '$ ' + shellLine(s.argv) + (s.replies ? ' < replies' : '') + '\n' +
        s.stdout + s.stderr + (s.status === 0 ? '' : '(exit status ' + s.status + ')\n')).join('\n');
    show($('result'), true);
    $('result').classList.remove('stale');
    state.builtArgs = shellLine(choices) + ' / ' + builtChip(answer);
    if (answer.message) {
        say($('build-message'), answer.message);
        show($('result'), !!answer.asm);
    }
    // The .hex is for the chip it was built for, which the choice may have left since; where
    // the tune does not fit that chip there is none, and the player's message says why.
    const links = [['get-mid', answer.mid, '.mid', 'audio/midi'], ['get-asm', answer.asm, '.asm', 'text/plain'],
        ['get-wav', answer.wav, '.wav', 'audio/wav'], ['get-svg', answer.svg, '.svg', 'image/svg+xml'],
        ['get-hex', answer.hex, '.hex', 'application/octet-stream']];
    $('get-hex').textContent = '.hex for the ' + (builtChip(answer) || 'chip');
    for (const [id, bytes, extension, type] of links) {
        const a = $(id);
        if (a.href)
            URL.revokeObjectURL(a.href);
        if (bytes) {
            a.href = blobUrl(bytes, type);
            a.download = names.duet + extension;
            a.classList.remove('disabled');
            a.removeAttribute('aria-disabled');
        } else {
            a.removeAttribute('href');
            a.classList.add('disabled');
            a.setAttribute('aria-disabled', 'true');
        }
    }
    state.built = { wav: answer.wav, roll: answer.roll, buffer: null };
    showRoll(answer.svg, answer.roll);
    setPosition(0);
}

function builtChip(answer) {
    const player = answer.steps.find(s => s.argv[0] === 'picduet-player');
    return player ? player.argv[player.argv.indexOf('--chip') + 1] : '';
}

// Where the roll's legend and its plot lie, read from the picture the preview wrote: the legend
// is a swatch before each "PIC channel #N" on top, the frame round the notes is drawn last. Null
// for a picture drawn otherwise.
function rollLayout(svgBytes) {
    const decode = bytes => new TextDecoder().decode(bytes);
    const head = decode(svgBytes.subarray(0, 4096));
    const swatches = Array.from(head.matchAll(/<rect x="([\d.]+)" y="[\d.]+"[^>]*\/><text x="[\d.]+" y="([\d.]+)"[^>]*>PIC channel #\d<\/text>/g),
        m => ({ x: Number(m[1]), baseline: Number(m[2]) }));
    const frame = decode(svgBytes.subarray(Math.max(0, svgBytes.length - 512)))
        .match(/<rect x="[\d.]+" y="([\d.]+)" width="[\d.]+" height="([\d.]+)" fill="none"[^>]*\/>\s*<\/svg>\s*$/);
    if (swatches.length < 2 || !frame)
        return null;
    // Each entry of the legend takes the room between one swatch and the next.
    const step = swatches[1].x - swatches[0].x;
    return {
        legendFrom: swatches[0].x, legendTo: swatches[swatches.length - 1].x + step,
        legendHeight: Math.max(...swatches.map(s => s.baseline)) + 4, plotBottom: Number(frame[1]) + Number(frame[2]),
    };
}

// The preview's own roll, as an image at its own size, so that the roll's units are the page's
// pixels for the playhead; an image also keeps a long tune's thousands of notes out of the
// page's document.
function showRoll(svgBytes, roll) {
    const box = $('roll');
    const old = box.querySelector('img');
    if (old)
        URL.revokeObjectURL(old.src);
    box.textContent = '';
    show($('playhead'), false);
    if (!svgBytes)
        return;
    const url = blobUrl(svgBytes, 'image/svg+xml');
    const image = document.createElement('img');
    image.alt = 'piano roll of the tune: PIC channel #1 in blue, #2 in orange';
    image.decoding = 'async';
    image.src = url;
    // The note names on the left and the title and legend on top stay in view while the roll
    // scrolls: copies of those parts of the same picture, held at the box's left edge. Where
    // the box is narrower than the legend's end, the legend's copy goes below the title.
    if (roll) {
        const layout = rollLayout(svgBytes);
        const fixed = document.createElement('div');
        fixed.className = 'roll-fixed';
        fixed.setAttribute('aria-hidden', 'true');
        const copy = (cls, x, width, height) => {
            const part = document.createElement('div');
            part.className = cls;
            part.style.width = width + 'px';
            part.style.height = height + 'px';
            part.style.backgroundImage = 'url("' + url + '")';
            part.style.backgroundPosition = -x + 'px 0';
            fixed.appendChild(part);
            return part;
        };
        const names = copy('roll-names', 0, roll.x_from, 0);
        // Under the title's and the legend's copies, a blank strip the box's width: no part of
        // the picture's own legend shows beside them as it scrolls by.
        // Both stop a pixel short of the plot, whose top edge scrolls beneath them.
        const strip = document.createElement('div');
        strip.className = 'roll-strip';
        strip.style.height = (roll.y_from - 1) + 'px';
        fixed.appendChild(strip);
        const title = copy('roll-head', 0, layout ? layout.legendFrom : 0, roll.y_from - 1);
        if (layout) {
            const legend = copy('roll-legend', layout.legendFrom, layout.legendTo - layout.legendFrom, layout.legendHeight);
            legend.dataset.from = layout.legendFrom;
            legend.dataset.to = layout.legendTo;
            legend.dataset.below = Math.max(0, roll.y_from - 1 - layout.legendHeight);
            legend.dataset.indent = roll.x_from;
        }
        image.addEventListener('load', () => {
            names.style.height = (layout ? layout.plotBottom : image.naturalHeight) + 'px';
            if (!layout)
                title.style.width = image.naturalWidth + 'px';
            placeLegend();
        });
        box.appendChild(fixed);
        $('playhead').style.top = roll.y_from + 'px';
    }
    box.appendChild(image);
    if (roll)
        show($('playhead'), true);
}

// The legend's copy beside the title where the box shows the legend's whole width, else below
// it; the blank strip as wide as the box.
function placeLegend() {
    const strip = document.querySelector('#roll .roll-strip');
    if (strip)
        strip.style.width = $('roll-box').clientWidth + 'px';
    const legend = document.querySelector('#roll .roll-legend');
    if (!legend)
        return;
    const beside = $('roll-box').clientWidth >= Number(legend.dataset.to);
    legend.style.left = (beside ? legend.dataset.from : legend.dataset.indent) + 'px';
    legend.style.top = (beside ? 0 : legend.dataset.below) + 'px';
}

// ---- sound: started by a click, as Safari and iOS require ----

let audio = null;
let playing = null;   // { source, startedAt, button, tune }: the sound, when it started, the part's button or the tune

function audioContext() {
    if (!audio) {
        const Context = window.AudioContext || window.webkitAudioContext;
        try {
            audio = new Context({ sampleRate: 44100 });
        } catch (e) {
            audio = new Context();
        }
    }
    if (audio.state === 'suspended')
        audio.resume();
    return audio;
}

function decode(context, wav) {
    // decodeAudioData takes its buffer away: hand it a copy.
    const copy = wav.slice().buffer;
    return new Promise((resolve, reject) => context.decodeAudioData(copy, resolve, reject));
}

function stopSound() {
    if (playing) {
        playing.source.onended = null;
        try {
            playing.source.stop();
        } catch (e) {
            // already stopped
        }
        if (playing.button)
            playing.button.textContent = '▶';
        playing = null;
    }
    $('play').textContent = '▶ Play';
}

function startSound(buffer, offset, button) {
    const context = audioContext();
    stopSound();
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    source.start(0, Math.min(offset, buffer.duration));
    playing = { source, startedAt: context.currentTime - offset, button, tune: !button };
    source.onended = () => {
        const ended = playing && playing.source === source;
        stopSound();
        if (ended && !button)
            setPosition(0);
    };
    if (button)
        button.textContent = '■';
    else
        $('play').textContent = '❚❚ Pause';
    requestAnimationFrame(tick);
}

async function playTune() {
    if (!state.built || !state.built.wav)
        return;
    if (playing && playing.tune) {
        const at = audio.currentTime - playing.startedAt;
        stopSound();
        setPosition(at);
        return;
    }
    const context = audioContext();
    if (!state.built.buffer)
        state.built.buffer = await decode(context, state.built.wav);
    startSound(state.built.buffer, Number($('position').value) * state.built.buffer.duration, null);
}

function stopTune() {
    stopSound();
    setPosition(0);
}

async function hearPart(part, button) {
    if (playing && playing.button === button) {
        stopSound();
        return;
    }
    const context = audioContext();
    button.textContent = '…';
    // As voice 1 alone, with the page's chord rule.
    const choices = ['--voice1', key(part), '--voice2', silentWord(1)];
    const chords = $('chords');
    if (chords.value !== state.facts.defaults.chords)
        choices.push(chords.dataset.option, chords.value);
    const answer = await ask(REQUEST.PART, { choices });
    if (!answer.wav) {
        button.textContent = '▶';
        say($('choice-message'), answer.message || 'This part cannot be played.');
        return;
    }
    startSound(await decode(context, answer.wav), 0, button);
}

function duration() {
    return state.built && state.built.roll ? state.built.roll.duration : 0;
}

// The position as a share of the tune: the slider, the time and the playhead on the roll.
function setPosition(seconds) {
    const total = duration();
    const share = total > 0 ? Math.max(0, Math.min(1, seconds / total)) : 0;
    $('position').value = share;
    $('time').textContent = (share * total).toFixed(1) + ' s of ' + total.toFixed(1) + ' s';
    const roll = state.built && state.built.roll;
    if (roll) {
        const x = roll.x_from + share * (roll.x_to - roll.x_from);
        const head = $('playhead');
        head.style.left = x + 'px';
        const box = $('roll-box');
        if (playing && (x < box.scrollLeft || x > box.scrollLeft + box.clientWidth - 40))
            box.scrollLeft = Math.max(0, x - 60);
    }
}

function tick() {
    if (!playing || !playing.tune)
        return;
    setPosition(audio.currentTime - playing.startedAt);
    requestAnimationFrame(tick);
}

// ---- wiring ----

function wire() {
    $('file').addEventListener('change', event => {
        const file = event.target.files[0];
        if (file)
            openFile(file);
        event.target.value = '';
    });
    const drop = $('drop');
    for (const type of ['dragenter', 'dragover'])
        document.addEventListener(type, event => {
            event.preventDefault();
            drop.classList.add('over');
        });
    for (const type of ['dragleave', 'drop'])
        document.addEventListener(type, event => {
            event.preventDefault();
            if (type === 'drop' || event.target === drop)
                drop.classList.remove('over');
        });
    document.addEventListener('drop', event => {
        const file = event.dataTransfer && event.dataTransfer.files[0];
        if (file)
            openFile(file);
    });
    for (const id of ['shift1', 'shift2', 'chords'])
        $(id).addEventListener('change', consider);
    for (const id of ['from', 'to'])
        $(id).addEventListener('change', consider);
    $('chip').addEventListener('change', () => {
        if (state.fit)
            consider();
        else
            showWords();
        markStale();
    });
    $('fit').addEventListener('click', () => {
        state.fit = !state.fit;
        consider();
    });
    $('build').addEventListener('click', build);
    $('play').addEventListener('click', playTune);
    $('stop').addEventListener('click', stopTune);
    $('position').addEventListener('input', () => {
        const total = duration();
        const at = Number($('position').value) * total;
        if (playing && playing.tune)
            startSound(state.built.buffer, at, null);
        else
            setPosition(at);
    });
    $('sample').addEventListener('click', openSample);
    window.addEventListener('resize', placeLegend);
    ask(REQUEST.HELLO).then(answer => {
        window.picduetTimes.ready = performance.now();
        if (answer.type === ANSWER.ERROR) {
            $('engine').textContent = 'The tools could not start: ' + answer.message;
            $('engine').classList.add('bad');
        } else {
            $('engine').textContent = 'Ready. Nothing is uploaded: the tools run in this page.';
        }
    });
    // Once loaded, the page works offline: a service worker keeps its files (where the page is
    // served over http; a page opened from disk needs none).
    if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol) && typeof PICDUET_WORKER_SOURCE !== 'string')
        navigator.serviceWorker.register('sw.js').catch(() => {});
}

wire();
