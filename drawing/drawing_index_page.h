#pragma once

#include <string>
#include <vector>

// A page that shows the drawing files "<code>.svg" beside it, one figure per
// code with the code as caption, grouped by number of events. Codes that are
// not graphlet codes are left out.
std::string renderDrawingIndexPage(const std::string& title, const std::vector<std::string>& codes);
