// picduet's WebAssembly module: one program that runs the tools' own command lines, the tool
// named by its first argument. The web page starts a fresh instance for every run, as a shell
// starts a process, with the tool's files in the instance's memory file system.
#include <cstdio>
#include <string>

#include "arrange.h"
#include "driver.h"
#include "render.h"
#include "web.h"

int main(int argc, char **argv)
{
    std::string tool = argc > 1 ? argv[1] : "";
    int status;
    if (tool == "picduet" && argc == 2)
        status = picduet_run();  // its replies come on standard input, as in a console
    else if (tool == "picduet-arrange")
        status = arrange_main(argc - 1, argv + 1);
    else if (tool == "picduet-preview")
        status = preview_main(argc - 1, argv + 1);
    else if (tool == "facts")
        status = facts_main(argc - 1, argv + 1);
    else {
        std::fprintf(stderr, "picduet module: no tool \"%s\" (picduet, picduet-arrange, picduet-preview, facts)\n",
                     tool.c_str());
        status = 2;
    }
    // A run that ends early may leave a file open, as a process would at its exit: everything
    // written reaches the file system before the page reads it back.
    std::fflush(nullptr);
    return status;
}
