#include "tools/perm/access.h"

namespace vantik::perm {

Access Access::UnmarshalText(std::string_view text) {
    Access access;
    for (const Right& right : kRights) access.*right.flag = text.find(right.letter) != std::string_view::npos;
    return access.Sanitize();
}

std::string Access::MarshalText() const {
    std::string text;
    for (const Right& right : kRights) {
        if (this->*right.flag) text += right.letter;
    }
    return text;
}

}  // namespace vantik::perm
