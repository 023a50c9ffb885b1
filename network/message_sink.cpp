#include "network/message_sink.h"

#include <iostream>

namespace evtmotif {

MessageSink standardOutputSink() {
  return [](std::string_view text) { std::cout << text; };
}

}  // namespace evtmotif
