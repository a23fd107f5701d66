// picduet's WebAssembly module: one program that runs the tools' own command lines, the tool
// named by its first argument. The web page starts a fresh instance for every run, as a shell
// starts a process, with the tool's files in the instance's memory file system.
#include <cstdio>
#include <cstring>

#include "arrange.h"
#include "driver.h"
#include "player.h"
#include "preview.h"
#include "web.h"

namespace {

// picduet takes no arguments: its replies come on standard input, as in a console.
int converter_main(int argc, char **)
{
    if (argc != 1) {
        std::fprintf(stderr, "picduet takes no arguments: it asks its questions\n");
        return 2;
    }
    return conversion_run();
}

struct TOOL {
    const char *name;
    int (*main)(int argc, char **argv);  // argv[0] is the tool's name
};

// Every tool of the module. The page offers what a tool makes only when the module has it.
const TOOL TOOLS[] = {
    {"picduet", converter_main},
    {"picduet-arrange", arrange_main},
    {"picduet-preview", preview_main},
    {"picduet-player", player_main},
    {"facts", facts_main},
};

}  // namespace

int main(int argc, char **argv)
{
    const char *name = argc > 1 ? argv[1] : "";
    int status = -1;
    if (std::strcmp(name, "tools") == 0) {
        for (const TOOL &tool : TOOLS)
            std::printf("%s\n", tool.name);
        status = 0;
    }
    for (const TOOL &tool : TOOLS)
        if (std::strcmp(name, tool.name) == 0)
            status = tool.main(argc - 1, argv + 1);
    if (status < 0) {
        std::fprintf(stderr, "picduet module: no tool \"%s\" (tools lists them)\n", name);
        status = 2;
    }
    // A run that ends early may leave a file open, as a process would at its exit: everything
    // written reaches the file system before the page reads it back.
    std::fflush(nullptr);
    return status;
}
