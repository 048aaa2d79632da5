// kestrelshake: ground-motion estimates from four 2008 prediction equations for
// the scenarios of a control file or a grid. Without arguments the control-file
// name is asked on the console; see kestrelshake --help for the commands.
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "kestrelshake/driver.hpp"
#include "text/console.hpp"

int main(int argc, char** argv) {
    // Beyond a limit on file size a write fails (EFBIG) and the run reports it,
    // instead of the process ending by a signal with nothing said.
    std::signal(SIGXFSZ, SIG_IGN);
    const kestrelshake::terminal_pacing paced(std::cout, STDOUT_FILENO);
    return kestrelshake::run_command_line(argc, argv, std::cin, std::cout, std::cerr);
}
