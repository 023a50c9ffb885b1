#pragma once

#include <string>
#include <string_view>

// Writes `content` to `path` so that `path` never holds a part of it: into a
// new file in the same folder, which is then renamed over `path`. Returns
// false when a step fails, after removing the new file; `path` is then as it
// was.
bool replaceFileContent(const std::string& path, std::string_view content);
