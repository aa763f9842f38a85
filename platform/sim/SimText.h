// Text helpers of the simulated platform.
#pragma once

#include <string>
#include <vector>

namespace qm::sim {

bool IsLeadByte(unsigned char b);

// Lower-cases the ASCII letters of CP932 text and leaves trail bytes alone: registry key and
// value names, file names and registered message names all compare without regard to case, and
// a trail byte that happens to be a letter must not turn one character into another.
std::string FoldCase(const std::string& text);
bool EqualsNoCase(const std::string& a, const std::string& b);

// Splits at backslashes that are characters of their own, not trail bytes.
std::vector<std::string> SplitPath(const std::string& path);

// The characters of a text, each as its bytes: the text is read as UTF-8 when it is valid
// UTF-8 and as CP932 otherwise; a lead byte at the very end stands alone.
std::vector<std::string> Characters(const std::string& text);

// CP932 text as UTF-8, for the failure reports that a developer reads in a terminal; text that
// does not convert is passed through as it is.
std::string Readable(const std::string& cp932);

} // namespace qm::sim
