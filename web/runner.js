// picduet's tool runner: runs one of the module's command lines as a shell runs a process, in a
// fresh instance with its files, its replies on standard input and its output, error and status
// captured byte for byte. The page's worker and the node tests both use it.
(function (root, factory) {
    if (typeof module === 'object' && module.exports)
        module.exports = factory();
    else
        root.PicduetRunner = factory();
})(typeof self !== 'undefined' ? self : this, function () {
    'use strict';

    // The folder a run starts in: the names the tools print are the names given here.
    const HOME = '/work';

    // Latin-1 keeps every byte as one character, so no output is changed on the way.
    function text(bytes) {
        let out = '';
        for (let i = 0; i < bytes.length; i += 8192)
            out += String.fromCharCode.apply(null, bytes.slice(i, i + 8192));
        return out;
    }

    function bytesOf(string) {
        const out = new Uint8Array(string.length);
        for (let i = 0; i < string.length; i++)
            out[i] = string.charCodeAt(i) & 0xFF;
        return out;
    }

    // Standard input that hands over one line a read, as a console does: the tool reads each
    // reply only after its question, so the point where a reply is read places it in the
    // dialogue. After the last line, the end of input.
    function lineInput(replies, onLine) {
        const bytes = replies == null ? new Uint8Array(0) : (typeof replies === 'string' ? bytesOf(replies) : replies);
        let at = 0, lineEnded = false, reading = false;
        return function () {
            if (lineEnded) {
                lineEnded = false;
                reading = false;
                return undefined;  // this read ends here; the next one starts the next line
            }
            if (at >= bytes.length)
                return null;
            if (!reading) {
                reading = true;
                onLine(at);
            }
            const b = bytes[at++];
            if (b === 10)
                lineEnded = true;
            return b;
        };
    }

    // compiled: the module's WebAssembly.Module; createModule: the factory of picduet.js.
    function makeRunner(createModule, compiled) {
        // argv: the tool and its arguments. options.files: {name: Uint8Array} put into the folder
        // first; options.replies: standard input (a string of lines, or bytes), none: closed;
        // options.outputs: the names to read back; options.onProgress(done, total).
        return async function run(argv, options) {
            options = options || {};
            const stdout = [], stderr = [], reads = [];
            const input = lineInput(options.replies, at => reads.push({ out: stdout.length, at }));
            const instance = await createModule({
                noInitialRun: true,
                instantiateWasm(imports, receive) {
                    WebAssembly.instantiate(compiled, imports).then(i => receive(i, compiled));
                    return {};
                },
                stdin: input,
                stdout: c => stdout.push(c),
                stderr: c => stderr.push(c),
                onProgress: options.onProgress,
                // The end of a run is the end of this instance only, never of the page or of node.
                quit: (status, thrown) => { throw thrown; },
                print: () => {},
                printErr: () => {},
            });
            const FS = instance.FS;
            FS.mkdirTree(HOME);
            FS.chdir(HOME);
            for (const [name, bytes] of Object.entries(options.files || {})) {
                const folder = name.lastIndexOf('/');
                if (folder > 0)
                    FS.mkdirTree(HOME + '/' + name.slice(0, folder));
                FS.writeFile(name, bytes);
            }
            let status, failure = null;
            try {
                status = instance.callMain(argv);
            } catch (e) {
                // The module itself stopped (out of memory, say): no status, as a crashed process.
                status = null;
                failure = String(e && e.message || e);
            }
            const files = {};
            for (const name of options.outputs || []) {
                try {
                    files[name] = FS.readFile(name);
                } catch (e) {
                    // not written: left out
                }
            }
            const out = new Uint8Array(stdout), err = new Uint8Array(stderr);
            // The dialogue as a console shows it: each reply typed in after its question (the
            // replies typed, without their line ends, marked as such in the parts).
            const parts = [], typed = typeof options.replies === 'string' ? options.replies : '';
            let from = 0;
            for (let i = 0; i < reads.length; i++) {
                const end = i + 1 < reads.length ? reads[i + 1].at : typed.length;
                const reply = typed.slice(reads[i].at, end);
                parts.push({ text: text(out.slice(from, reads[i].out)) });
                parts.push({ text: reply.replace(/\n$/, ''), typed: true });
                if (reply.endsWith('\n'))
                    parts.push({ text: '\n' });
                from = reads[i].out;
            }
            parts.push({ text: text(out.slice(from)) });
            const dialogue = parts.map(p => p.text).join('');
            return { argv, status, stdout: text(out), stderr: text(err), files, dialogue, dialogueParts: parts, failure };
        };
    }

    return { makeRunner, text, bytesOf };
});
