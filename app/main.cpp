// kestrelshake: ground-motion estimates from four 2008 prediction equations for
// the scenarios of a control file or a grid. Without arguments the control-file
// name is asked on the console; see kestrelshake --help for the commands.
#include <unistd.h>

#include <iostream>

#include "kestrelshake/driver.hpp"
#include "text/console.hpp"

int main(int argc, char** argv) {
    const kestrelshake::terminal_pacing paced(std::cout, STDOUT_FILENO);
    return kestrelshake::run_command_line(argc, argv, std::cin, std::cout, std::cerr);
}
