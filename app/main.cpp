// kestrelshake: ground-motion estimates from four 2008 prediction equations for
// the scenarios of a control file. The control-file name is asked on the console.
#include <iostream>

#include "kestrelshake/driver.hpp"

int main() { return kestrelshake::run_kestrelshake(std::cin, std::cout); }
