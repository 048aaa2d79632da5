# Installs the example control file with its two directory settings pointing at
# the installed data by absolute path (the source tree's example names ../data/).
set(data "${CMAKE_INSTALL_PREFIX}/${KESTRELSHAKE_DATADIR}/kestrelshake/data")
file(READ "${KESTRELSHAKE_EXAMPLE}" text)
string(REPLACE "\n../data/coefficients/\n" "\n${data}/coefficients/\n" text "${text}")
string(REPLACE "\n../data/rjb2rrup/\n" "\n${data}/rjb2rrup/\n" text "${text}")
string(REPLACE "Relative to the directory the program runs in."
               "An absolute path, written when the program was installed." text "${text}")
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KESTRELSHAKE_DATADIR}/kestrelshake/examples/kestrelshake.ctl")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${text}")
# Listed with the other installed files, so that an uninstall by the manifest removes it.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
