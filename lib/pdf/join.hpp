#pragma once
#include <string>
#include <vector>

// PDFs written apart, joined into one: their pages one after the other, the document
// information of the first. The parts' streams are copied as they are, not written anew.
namespace pdf {

std::string join(const std::vector<std::string>& parts);

}  // namespace pdf
