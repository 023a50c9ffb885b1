/*
 * Builds the lines that explain a refused or failed run, as strings which the caller prints and
 * ends itself. The functions join fixed wording with the caller's values; nothing here prints,
 * stops a run or checks whether the message applies. The texts for a file that cannot be opened
 * and for a failed count are taken from functions elsewhere in the program and cut by their last
 * character to match the others.
 */
#include "run/messages.h"

#include <limits>

#include "counting/count_failure.h"
#include "network/message_sink.h"

namespace run {

// The view is copied into a string because + does not join a literal and a string_view.
std::string errorLine(std::string_view message) { return "ERROR: " + std::string(message); }

std::string limitNotAnInteger(std::string_view name) { return errorLine(std::string(name) + " must be an integer"); }

std::string limitNotPositive(std::string_view name, std::string_view text) {
  // The upper bound is that of int32_t, the type that holds k_max and n_max. The text is quoted as
  // typed, so "-3x" is shown whole and not as the number read from it.
  return errorLine(std::string(name) + " must be a positive integer (1 to " +
                   std::to_string(std::numeric_limits<int32_t>::max()) + "), got '" + std::string(text) + "'");
}

std::string windowNegative(std::string_view text) {
  // delta_t is held in 64 bits, hence a larger bound than for the other two limits.
  return errorLine("delta_t must be a non-negative integer (0 to " +
                   std::to_string(std::numeric_limits<int64_t>::max()) + "), got '" + std::string(text) + "'");
}

std::string strayArgument(std::string_view word) {
  std::string line = "ERROR: '";
  line += word;
  line += "' is neither an option nor one of the five positional arguments";
  return line;
}

std::string unableToWrite(const std::string& fileName) { return "ERROR: Unable to write file '" + fileName + "'"; }

std::string unableToOpen(const std::string& fileName) {
  std::string line = evtmotif::unableToOpenLine(fileName);
  // Drops the closing character of the loader's line, since callers add their own line end.
  // pop_back needs a line that is not empty.
  line.pop_back();
  return line;
}

std::string outputIsAnInput(const std::string& output, std::string_view inputKind, const std::string& input) {
  return "ERROR: the output file '" + output + "' is the " + std::string(inputKind) + " '" + input +
         "'; name another output file";
}

std::string countFailure(evtmotif::CountStatus status) {
  std::string line = countFailureLine(status);
  // Shortened like the line in unableToOpen, and with the same need for a text that is not empty.
  line.pop_back();
  return line;
}

std::string loadOutOfMemory(const std::string& input) { return "ERROR: not enough memory to load '" + input + "'"; }

// `whatNeedsLess` is followed by "need less", so it must be a plural phrase, such as "smaller
// limits or a smaller -p".
std::string countOutOfMemory(int32_t k_max, int32_t n_max, int64_t delta_t, std::string_view whatNeedsLess) {
  return "ERROR: not enough memory to count graphlets with k_max=" + std::to_string(k_max) +
         ", n_max=" + std::to_string(n_max) + " and delta_t=" + std::to_string(delta_t) + "; " +
         std::string(whatNeedsLess) + " need less; no counts were written";
}

std::string unstartableCountThreads(unsigned threads, std::string_view reason) {
  return "ERROR: unable to start " + std::to_string(threads) + " counting threads (" + std::string(reason) +
         "); use a smaller -p; no counts were written";
}

std::string unstartableLoadingThreads(const std::string& input, unsigned threads, std::string_view reason) {
  return "ERROR: unable to start " + std::to_string(threads) + " threads to load '" + input + "' (" +
         std::string(reason) + "); use a smaller -p";
}

std::string notInTimeOrder(std::size_t line) {
  return "warning: the input is not in time order at line " + std::to_string(line) +
         "; successors are searched in file order, see README";
}

// `maxCodes` is the limit that was passed, not the size the catalog would have had.
std::string catalogTooManyCodes(int32_t k_max, int32_t n_max, std::size_t maxCodes) {
  return "ERROR: the catalog for k_max=" + std::to_string(k_max) + " and n_max=" + std::to_string(n_max) +
         " would hold more than " + std::to_string(maxCodes) + " graphlet codes";
}

std::string catalogTooManyBytes(int32_t k_max, int32_t n_max, std::size_t maxCodeBytes) {
  return "ERROR: the graphlet codes of the catalog for k_max=" + std::to_string(k_max) +
         " and n_max=" + std::to_string(n_max) + " would take more than " + std::to_string(maxCodeBytes) +
         " characters";
}

std::string differentNetworksOnRanks(const std::string& input) {
  return "ERROR: the processes did not all load the same network from '" + input +
         "'; every process must read the same input";
}

std::string rankStopped(int rank, std::string_view reason) {
  return "ERROR: rank " + std::to_string(rank) + " of the MPI job stopped: " + std::string(reason);
}

std::string rankBoundToFewerCpus(int rank, unsigned cpus, unsigned threads) {
  // Kept as text because it is used three times. For rank 2 with 1 CPU and 4 threads the line says
  // "1 CPU only", "4 threads" and "slot:PE=4 to give each rank 4 CPUs".
  const std::string t = std::to_string(threads);
  return "evtmotif_mpi: rank " + std::to_string(rank) + " may run on " + std::to_string(cpus) + " CPU" +
         (cpus == 1 ? "" : "s") + " only, but counts on " + t +
         " threads: start mpirun with --bind-to none, or with --map-by slot:PE=" + t + " to give each rank " + t +
         " CPUs";
}

}  // namespace run
