#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "output/count_result.h"
#include "network/message_sink.h"
#include "output/orbit_list.h"

// A graphlet degree vector of `size` zeros (none for a size below 1).
std::vector<uint64_t> initialize_gdvs(int32_t size);

// Writes the gdv file of a count with orbits: one line per node that has orbit
// counts, by node id: its label (from `nodeIds`, label -> id; empty when no
// label has the id), a blank, and the count of each column of `orbits`,
// separated by blanks; columns the node never took hold 0. Each counted
// (node, key) whose key the list lacks sends "the input k_max and n_max do not
// match the orbit file" and a line feed to `messages`.
void writeGdvFile(std::ostream& out, const evtmotif::CountResult& result, const OrbitList& orbits,
                  const std::map<std::string, int32_t, std::less<>>& nodeIds,
                  const evtmotif::MessageSink& messages);
