// The macro file: statements that pick another text file by a wildcard pattern and copy
// values out of it into the variable store, found by key words at the start of its lines.
//
//   Datei <pattern>        selects the search file (the first file that matches)
//   Trennung "<sep>"       the separator appended to every key ("=" at start)
//   $PWDn$=<key>           password n (1 to 4)
//   $PNT$=<key>            the point number
//   $Nn$=<key>             N value n (1 to 49)
//
// A search with the same key as the one before goes on behind the last hit.
#pragma once

#include <string>

#include "log.h"
#include "store.h"

namespace quildar {

// Reads the macro file; every problem is logged and the reader goes on with the next line.
void read_macro_file(const std::string& name, Store& store, Log& log);

}  // namespace quildar
