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
};

// Throws TemplateSyntaxError naming `name`.
std::vector<Token> tokenize(const std::string& source, const std::string& name);

}  // namespace jinja
