#pragma once

#include <ostream>
#include <vector>

#include "output/count_result.h"

// The timeline file: a header line "start<TAB>code<TAB>count", then one line
// per bin and code of `timeline`, in its order (bins in time order, codes in
// byte order within a bin).
void writeTimelineFile(const std::vector<evtmotif::TimelineCount>& timeline, std::ostream& out);
