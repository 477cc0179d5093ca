/*
 * Reads whole numbers and arithmetic expressions from text. The two integer parsers take off sign
 * and base prefix and leave the digits to ParseDigits. Evaluate runs a CEvaluator over the text
 * and returns nothing unless the result is finite, which covers syntax errors and overflow alike.
 */
#include "vars/vars/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/parse_whole.h"
#include "base/text.h"

namespace vantik::vars {
namespace {

bool Take(std::string_view& text, std::string_view prefix) {
    const bool found = text.starts_with(prefix);
    if (found) text.remove_prefix(prefix.size());
    return found;
}

int TakeSign(std::string_view& text) {
    if (Take(text, "-")) return -1;
    Take(text, "+");
    return 1;
}

int TakeBase(std::string_view& text) {
    if (Take(text, "0x") || Take(text, "0X")) return 16;
    if (Take(text, "0b") || Take(text, "0B")) return 2;
    // A leading zero alone means octal and is left in place, so that "0" still has a digit to
    // parse: "017" gives 15.
    return Take(text, "0o") || Take(text, "0O") || text.starts_with('0') ? 8 : 10;
}

std::optional<int> ParseDigits(std::string_view digits, int base, int sign) {
    const auto value = ParseWhole<int>(digits, base);
    // The sign is already taken, so a second one, as in "--5", is refused. The value is therefore
    // not negative, and negating it cannot overflow.
    return value && !digits.starts_with('-') ? std::optional(sign * *value) : std::nullopt;
}

/// Recursive descent, one function for each level of precedence. A syntax error yields NaN, which spreads upwards.
class CEvaluator {
public:
    explicit CEvaluator(std::string_view text) : rest_(text) {}

    double Whole() {
        const double value = Sum(0);
        // Text left over after a complete sum, as in "1 2", makes the whole expression invalid.
        return Trim(rest_).empty() ? value : kInvalid;
    }

private:
    static constexpr double kInvalid = std::numeric_limits<double>::quiet_NaN();
    static constexpr int kMaxDepth = 64;

    bool Accept(std::string_view symbol) {
        rest_ = Trim(rest_);
        return Take(rest_, symbol);
    }

    // Takes whole products as terms, so "2+3*4" adds 2 and 12. The loop works from left to right:
    // "8-3-2" is 3.
    double Sum(int depth) {
        double value = Product(depth);
        while (true) {
            if (Accept("+")) {
                value += Product(depth);
            } else if (Accept("-")) {
                value -= Product(depth);
            } else {
                return value;
            }
        }
    }

    double Product(int depth) {
        double value = Operand(depth);
        while (true) {
            if (Accept("*")) {
                value *= Operand(depth);
            } else if (Accept("/")) {
                value /= Operand(depth);
            } else {
                return value;
            }
        }
    }

    double Operand(int depth) {
        // Each sign and each opening parenthesis goes one level deeper, and the limit keeps a long
        // run of them from exhausting the stack.
        if (depth > kMaxDepth) return kInvalid;
        if (Accept("-")) return -Operand(depth + 1);
        if (Accept("+")) return Operand(depth + 1);
        if (Accept("(")) {
            const double value = Sum(depth + 1);
            return Accept(")") ? value : kInvalid;
        }
        double value = kInvalid;
        // When no number is found, from_chars leaves the value NaN and consumes nothing; a number
        // out of range such as "1e400" is consumed but stays NaN.
        const auto result = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
        rest_.remove_prefix(result.ptr - rest_.data());
        return value;
    }

    std::string_view rest_;
};

}  // namespace

std::optional<int> ParseDecimal(std::string_view text) {
    const int sign = TakeSign(text);
    return ParseDigits(text, 10, sign);
}

std::optional<int> ParseAnyBase(std::string_view text) {
    const int sign = TakeSign(text);
    // The sign comes before the base prefix: "-0x1F" gives -1, then 16, then the digits "1F",
    // which makes -31.
    const int base = TakeBase(text);
    return ParseDigits(text, base, sign);
}

std::optional<double> Evaluate(std::string_view expression) {
    const double value = CEvaluator(expression).Whole();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

}  // namespace vantik::vars
