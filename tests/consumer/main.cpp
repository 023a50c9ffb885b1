// Counts a four-event network built in memory and prints the loader's
// messages, the counts file and the total, then the installed header's
// version and the CMake package's.

#include <iostream>
#include <string>

#include "api/evtmotif.h"
#include "api/version.h"

int main() {
  std::string messages;
  const auto network = evtmotif::fromEvents({{"a", "b", 1}, {"b", "c", 2}, {"a", "b", 3}, {"c", "d", 4}}, false,
                                            [&](std::string_view text) { messages += text; });
  const evtmotif::CountResult result = evtmotif::count(*network, {.k_max = 3, .n_max = 3, .delta_t = 2});
  if (result.status != evtmotif::CountStatus::kComplete) return 1;
  std::cout << messages;
  evtmotif::writeCountsFile(result, std::cout);
  std::cout << "total " << result.totalGraphlets << '\n';
  std::cout << "header " << EVTMOTIF_VERSION << " package " << PACKAGE_VERSION << '\n';
  return 0;
}
