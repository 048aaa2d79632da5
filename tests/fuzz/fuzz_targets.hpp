// Entry points of the fuzz targets: each takes one input and must return
// without crashing, hanging or touching memory it does not own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrelshake::fuzz {

// One line of text read as a record of fifteen values (or a read error), and
// as the values of a grid input: every value a grid accepts is a finite number,
// and no input takes more values than a grid's bound.
void record_reader(const std::uint8_t* data, std::size_t size);
// A whole run on an arbitrary control file, in a scratch directory of the
// process's own that holds the shipped data files; every name the run is given
// stays inside it. The data files are checked and put back after every run (a
// change to one is a failure); the console streams are in memory.
void whole_run(const std::uint8_t* data, std::size_t size);
// An arbitrary coefficient file loaded as a model table.
void coefficient_reader(const std::uint8_t* data, std::size_t size);
// An arbitrary file read by the Python package's readers as an output table and
// as a CSV: it is refused (not_a_table) or read whole, every column as long as
// the rows read.
void readers(const std::uint8_t* data, std::size_t size);

}  // namespace kestrelshake::fuzz
