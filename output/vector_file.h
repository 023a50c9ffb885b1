#pragma once

#include <string>

// Re-expresses a counts file as a vector over a graphlet list: one line per
// list entry, in list order, holding the count text found for that code in the
// counts file (copied verbatim; a later counts line for a code wins) or "0".
// List entries lose trailing blanks, tabs, carriage returns and line feeds.
// Missing input files read as empty. Returns false when the vector file could
// not be written completely.
bool generate_vector_file(std::string graphlet_list_file, std::string vector_file,
                          std::string counts_file);
