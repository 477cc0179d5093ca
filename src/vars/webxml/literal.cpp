#include "vars/webxml/literal.h"

#include "vars/vars/numbers.h"

namespace vantik::webxml {

Json LiteralJson(std::string_view text) {
    if (text.empty()) return {};
    if (auto value = ParseJson(text)) return std::move(*value);
    if (const auto integer = vars::ParseDecimal(text)) return MakeJson(*integer);
    if (const auto number = vars::Evaluate(text)) return MakeJson(*number);
    return MakeJson(text);
}

}  // namespace vantik::webxml
