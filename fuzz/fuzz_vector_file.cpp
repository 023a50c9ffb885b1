// The graphlet list and counts readers of generate_vector_file.
//
// Input: a flags byte (bit 0: the graphlet list file does not exist; bit 1: the
// counts file does not exist), then the graphlet list, the byte 0xFF, and the
// counts file. The vector file and the console text are compared with the
// reference model.

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_model.h"
#include "output/vector_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::InputBytes input(data, size);
  const uint8_t flags = input.next();
  const std::vector<std::string> parts = fuzzing::splitParts(input.rest(), 2);
  const std::string listPath = fuzzing::scratchFile("graphlet-list.txt");
  const std::string countsPath = fuzzing::scratchFile("counts.txt");
  const std::string vectorPath = fuzzing::scratchFile("vector.txt");

  std::optional<std::string> list;
  std::optional<std::string> counts;
  if ((flags & 1) != 0) {
    fuzzing::removeFile(listPath);
  } else {
    list = parts[0];
    fuzzing::writeFile(listPath, parts[0]);
  }
  if ((flags & 2) != 0) {
    fuzzing::removeFile(countsPath);
  } else {
    counts = parts[1];
    fuzzing::writeFile(countsPath, parts[1]);
  }
  fuzzing::writeFile(vectorPath, "stale content that must go\n");
  const std::string context = "list " + (list ? "'" + fuzzing::escaped(*list) + "'" : "missing") +
                              ", counts " + (counts ? "'" + fuzzing::escaped(*counts) + "'" : "missing");

  bool written = false;
  std::string console;
  {
    fuzzing::ConsoleCapture capture;
    written = generate_vector_file(listPath, vectorPath, countsPath);
    console = capture.text();
  }
  FUZZ_CHECK(written, context);
  FUZZ_CHECK(console == "Generating output in vector form...\n",
             context + "\nconsole: '" + fuzzing::escaped(console) + "'");
  const std::string got = fuzzing::readFile(vectorPath);
  const std::string want = reference::vectorFile(list, counts);
  FUZZ_CHECK(got == want, context + "\nvector file: '" + fuzzing::escaped(got) + "'\nexpected:    '" +
                              fuzzing::escaped(want) + "'");
  return 0;
}
