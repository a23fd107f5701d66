// picduet's WebAssembly module: what the page asks of it besides the tools' own command lines.
// The page shows these facts as they are; every rule behind them is the tools' own code.
#pragma once

// facts SONG [picduet-arrange's options]: the song's parts, the suggested voices and why,
// what the options accept, and what arranging with these options gives on every chip, as
// one JSON object on standard output. facts roll LISTING: where the preview's piano roll puts
// the start and the end of the tune. Status 0, or 1 with a message on standard error.
int facts_main(int argc, char **argv);
