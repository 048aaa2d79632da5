// The statistics functions of the compiled core (statistics.cpp).
#pragma once

#include <pybind11/pybind11.h>

// Adds combine, cms and correlation to the module.
void add_statistics(pybind11::module_& m);
