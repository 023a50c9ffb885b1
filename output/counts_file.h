#pragma once

#include <ostream>

#include "output/count_result.h"

// The counts file: one line per code of `result`, in its order (byte order of
// the code): the code, a tab, the count, a line feed. Written in blocks of
// about a megabyte; the stream is flushed on return, so the whole file is on
// disk for a reader that opens it by name.
void writeCountsFile(const evtmotif::CountResult& result, std::ostream& out);
