#pragma once

// Every text the programs and the Python package say about a run that could
// not be done, in one place, without line ends. Texts of the loaders are the
// network's own (network/message_sink.h); this file gives them to the front
// ends too.

#include <cstdint>
#include <string>
#include <string_view>

#include "counting/count_types.h"

namespace run {

// Refusals of the command line, each after "ERROR: ".
inline constexpr std::string_view kIncorrectParameterCount = "Incorrect number of input parameters";
inline constexpr std::string_view kOptionsAmongPositionals = "options come after the five positional arguments";
inline constexpr std::string_view kBadThreadCount = "the number of threads must be a positive integer";
inline constexpr std::string_view kEmptyDelimiter = "the delimiter must not be empty";
inline constexpr std::string_view kBadRandomizations = "the number of randomizations must be a positive integer below 10^9";
inline constexpr std::string_view kBadModel = "the model must be times, links or both";
inline constexpr std::string_view kBadBinWidth = "the bin width of -w must be a positive integer";
inline constexpr std::string_view kEmptyDrawingFolder = "the folder of -s must not be empty";
inline constexpr std::string_view kBadSeed = "the seed must be a non-negative integer of at most 19 digits";
inline constexpr std::string_view kBadEstimateFraction =
    "the fraction of -e must be a decimal number above 0 and at most 1, such as 0.01";
inline constexpr std::string_view kSeedWithoutEstimate = "-s is the seed of the sample of -e; give it with -e";
inline constexpr std::string_view kEstimateWithOrbits =
    "-g cannot be used with -e: estimates are for the counts, not for the graphlet degree vectors";
inline constexpr std::string_view kEstimateWithVector =
    "-v cannot be used with -e: estimates are for the counts, not for the graphlet vector file";
inline constexpr std::string_view kEstimateWithBins =
    "-w cannot be used with -e: estimates are for the whole counts, not for the counts over time";

// "ERROR: <message>".
std::string errorLine(std::string_view message);

// "ERROR: <name> must be an integer": a limit written without a digit.
std::string limitNotAnInteger(std::string_view name);
// "ERROR: <name> must be a positive integer (1 to 2147483647), got '<text>'".
std::string limitNotPositive(std::string_view name, std::string_view text);
// "ERROR: delta_t must be a non-negative integer (0 to 9223372036854775807), got '<text>'".
std::string windowNegative(std::string_view text);
// "ERROR: '<word>' is neither an option nor one of the five positional arguments".
std::string strayArgument(std::string_view word);

std::string unableToWrite(const std::string& fileName);  // "ERROR: Unable to write file '<name>'"
std::string unableToOpen(const std::string& fileName);   // "ERROR: Unable to open file '<name>'"

// "ERROR: the output file '<output>' is the <inputKind> '<input>'; name
// another output file": writing the output would replace an input of the run.
std::string outputIsAnInput(const std::string& output, std::string_view inputKind, const std::string& input);

// Why a count gave no tables (kCountOverflow, kTooManyNodes), as the
// programs say it: the overflow adds that no counts were written.
std::string countFailure(evtmotif::CountStatus status);

// Runs that ran out of memory or threads. `whatNeedsLess` names what the user
// can lower ("smaller limits").
std::string loadOutOfMemory(const std::string& input);
std::string countOutOfMemory(int32_t k_max, int32_t n_max, int64_t delta_t, std::string_view whatNeedsLess);
std::string unstartableCountThreads(unsigned threads, std::string_view reason);
std::string unstartableLoadingThreads(const std::string& input, unsigned threads, std::string_view reason);

// "warning: the input is not in time order at line <line>; ...".
std::string notInTimeOrder(std::size_t line);

// A catalog too large to write, with the limit it passes.
std::string catalogTooManyCodes(int32_t k_max, int32_t n_max, std::size_t maxCodes);
std::string catalogTooManyBytes(int32_t k_max, int32_t n_max, std::size_t maxCodeBytes);

// The MPI program's: ranks that loaded different networks, a rank that
// stopped, a library without threads, and a rank bound to fewer CPUs than
// its threads (with the mpirun options that fix it).
std::string differentNetworksOnRanks(const std::string& input);
std::string rankStopped(int rank, std::string_view reason);
inline constexpr std::string_view kMpiWithoutThreads =
    "ERROR: this MPI library does not allow MPI calls from more than one thread";
inline constexpr std::string_view kMpiWithoutEstimates =
    "evtmotif_mpi does not estimate counts (-e); estimate with evtmotif on one machine";
std::string rankBoundToFewerCpus(int rank, unsigned cpus, unsigned threads);

}  // namespace run
