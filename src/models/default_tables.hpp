// The default set of model tables, for the set-up routines that replace its tables.
#pragma once

#include "kestrelshake/model_tables.hpp"

namespace kestrelshake {

// The default set, to be replaced table by table by the *_model_setup routines.
model_tables& default_tables_to_set();

}  // namespace kestrelshake
