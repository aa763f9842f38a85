// Text helpers of the simulated platform.
#pragma once

#include <string>
#include <vector>

namespace qm::sim {

// Lower-cases the ASCII letters of UTF-8 text: registry key and value names, file names and
// registered message names all compare without regard to case. Bytes of other characters are
// never ASCII in UTF-8, so no character turns into another.
std::string FoldCase(const std::string& text);
bool EqualsNoCase(const std::string& a, const std::string& b);
// Folds the case of file names as Windows compares them: besides ASCII, the letters of
// Latin-1, Latin Extended-A, Greek, Cyrillic and the full-width Latin ones, each to its one
// small letter. Text that is not UTF-8 is kept as it is.
std::string FoldFileName(const std::string& text);
// The same letters each to its one capital, as Windows upper-cases file names to compare them
// (CharUpperBuffW): the final sigma to the capital sigma. Two texts fold to the same text
// exactly when they upper-case to the same one.
std::string UpperFileName(const std::string& text);

// Folds text as CompareStringEx compares it for the user with NORM_IGNORECASE,
// NORM_IGNOREWIDTH and NORM_IGNOREKANATYPE: the letters FoldFileName folds to small ones,
// full-width Latin to ASCII, half-width katakana to full-width, hiragana to katakana, and a
// kana with a voiced or semi-voiced mark after it (half-width, combining or spacing) to the
// one letter with the mark. Two texts are the same to the user when they fold alike.
std::string FoldForUser(const std::string& text);

// Splits at backslashes.
std::vector<std::string> SplitPath(const std::string& path);

// The characters of a UTF-8 text, each as its bytes; a byte that begins no character of UTF-8
// stands alone.
std::vector<std::string> Characters(const std::string& text);

} // namespace qm::sim
