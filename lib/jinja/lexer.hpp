#pragma once
// Splits a template source into text and tag tokens.
#include <string>
#include <vector>

namespace jinja {

enum class Tok { Data, VarBegin, VarEnd, BlockBegin, BlockEnd, Name, String, Int, Float, Op, End };

struct Token {
    Tok type;
    std::string text;  // data, name, string value, operator
    int line = 1;
    long long ival = 0;
    double fval = 0;
    // String tokens: where the literal stands in the source, quotes included (offsets
    // after line ends were made "\n").
    size_t begin = 0, end = 0;
};

// Throws TemplateSyntaxError naming `name`.
std::vector<Token> tokenize(const std::string& source, const std::string& name);

}  // namespace jinja
