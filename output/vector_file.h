#pragma once

#include <string>
#include <string_view>

// The console line of the vector step, without its line end.
inline constexpr std::string_view kVectorFormLine = "Generating output in vector form...";

// Writes the vector file as generate_vector_file does, without a console line.
bool writeVectorFile(const std::string& graphletListFile, const std::string& vectorFile,
                     const std::string& countsFile);

// Writes kVectorFormLine to standard output, then re-expresses a counts file as a vector over a graphlet list: one line per
// list entry, in list order, holding the count text found for that code in the
// counts file (copied verbatim; a later counts line for a code wins) or "0".
// List entries lose trailing blanks, tabs, carriage returns and line feeds.
// Missing input files read as empty. Returns false when the vector file could
// not be written completely.
bool generate_vector_file(std::string graphlet_list_file, std::string vector_file,
                          std::string counts_file);
