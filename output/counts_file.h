#pragma once

#include <ostream>

#include "counting/count_types.h"

// The counts file: one line per code of `result`, in its order (byte order of
// the code): the code, a tab, the count, a line feed. Each line is flushed as
// it is written, so a reader of the file sees whole lines.
void writeCountsFile(const evtmotif::CountResult& result, std::ostream& out);
