// picduet's page and its worker: the types of the messages between them, and the fields of
// the facts the module gives the page (web/module/facts.cpp), declared once. The page, the
// worker and the tests load this file; the tests hold the module's facts and both sides'
// code to it.
(function (root, factory) {
    if (typeof module === 'object' && module.exports)
        module.exports = factory();
    else
        root.PicduetProtocol = factory();
})(typeof self !== 'undefined' ? self : this, function () {
    'use strict';

    // What the page asks of the worker.
    const REQUEST = Object.freeze({
        HELLO: 'hello',        // is the module ready?
        OPEN: 'open',          // a song: { name, bytes }
        CONSIDER: 'consider',  // the report and facts of the choices: { choices }
        BUILD: 'build',        // the whole way: { choices, chip }
        PART: 'part',          // one part alone as sound: { choices }, the options that play it
    });

    // What the worker answers, each with the request's id.
    const ANSWER = Object.freeze({
        READY: 'ready',
        OPENED: 'opened',
        CONSIDERED: 'considered',
        BUILT: 'built',
        PART: 'part',
        PROGRESS: 'progress',       // a build's stage: { stage, share }
        SUPERSEDED: 'superseded',   // a newer CONSIDER replaced this one
        ERROR: 'error',             // the worker failed: { message }
    });

    // The stages of a build, in their order.
    const STAGE = Object.freeze({ CONVERTING: 'converting', RENDERING: 'rendering', ASSEMBLING: 'assembling' });

    // facts song SONG [options]: { status, report, facts } or { status, message }.
    const SONG_ANSWER = ['status', 'report', 'facts', 'message'];
    const SONG_FACTS = ['format', 'tracks', 'division', 'name', 'parts', 'suggested', 'options', 'stem', 'defaults', 'voices', 'notes', 'bytes', 'events', 'cut', 'cut_at', 'empty', 'outcome', 'chips'];
    const PART_FACTS = ['track', 'channel', 'name', 'instrument', 'notes', 'lowest', 'highest', 'outside',
        'outside_shifted', 'most', 'first', 'last', 'drums'];
    const CHIP_FACTS = ['name', 'family', 'capacity', 'words'];
    // Each of picduet-arrange's options (its own table), the forms of its value: a kind, several
    // parts joined by commas, the whole numbers from lowest to highest, and the words it takes.
    const OPTION_FACTS = ['name', 'kind', 'several', 'lowest', 'highest', 'words'];
    const OPTION_KIND = Object.freeze({
        FILE: 'file', PARTS: 'parts', OCTAVES: 'octaves', WORD: 'word', SECONDS: 'seconds', FIT: 'fit',
    });
    // facts roll LISTING
    const ROLL_FACTS = ['duration', 'x_from', 'x_to', 'y_from'];

    return { REQUEST, ANSWER, STAGE, SONG_ANSWER, SONG_FACTS, PART_FACTS, CHIP_FACTS, OPTION_FACTS, OPTION_KIND, ROLL_FACTS };
});
