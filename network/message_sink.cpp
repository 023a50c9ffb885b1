/*
 * Makes message sinks that print or filter texts, and words the count of those filtered out.
 */
#include "network/message_sink.h"

#include <iostream>
#include <utility>

namespace evtmotif {

MessageSink standardOutputSink() {
  return [](std::string_view text) { std::cout << text; };
}

MessageSink withoutSelfLoopNotices(MessageSink next, std::size_t* selfLoops) {
  // Only the pointer is captured, so the counter must outlive every copy of the sink.
  return [next = std::move(next), selfLoops](std::string_view text) {
    if (text.starts_with(kSelfLoopNotice)) {
      ++*selfLoops;
    } else {
      next(text);
    }
  };
}

std::string selfLoopSummary(std::size_t selfLoops) { return std::to_string(selfLoops) + " self loops skipped\n"; }

}  // namespace evtmotif
