/*
 * Turns values and objects into the JSON that the writers fill. A null target opens as an empty
 * object with the filter lifted, each member is drafted as a copy, and Finish moves the copy into
 * the object. An object left without members closes as null.
 */
#include "params/json_write.h"

#include <cmath>

namespace vantik {
namespace {

constexpr double kNanSubstitute = 888880000.0;
constexpr double kInfinitySubstitute = 9999899648.0;

}  // namespace

Json FloatToJSON(float value) {
    if (std::isnan(value)) return Json(kNanSubstitute);
    if (std::isinf(value)) return Json(value > 0 ? kInfinitySubstitute : -kInfinitySubstitute);
    return Json(static_cast<double>(value));
}

JsonResult OpenObject(Json& target, JsonFlags& flags) {
    if (target.IsNull()) {
        target.SetObject();
        flags &= ~JSONFLAG_FILTER;
    }
    return target.IsObject() ? JsonResult{} : WaitingForAnObject(target);
}

void CloseObject(Json& target) {
    if (target.ObjectEmpty()) target.SetNull();
}

// Members initialise in the order the class declares them, so the lookup precedes the tests that
// use it. The pointer leads into the object, whose members must stay put until Finish.
CMemberDraft::CMemberDraft(Json& object, std::string_view key, JsonFlags flags)
    : object_(object),
      key_(key),
      member_(FindMember(object, key)),
      wanted_(member_ || !(flags & JSONFLAG_FILTER)),
      narrowed_(member_ && (flags & JSONFLAG_FILTER) && !member_->IsNull()),
      value_(narrowed_ ? CopyJson(*member_) : Json()) {}

void CMemberDraft::Finish(bool drop) {
    if (drop) {
        if (member_) object_.RemoveMember(Json(rapidjson::StringRef(key_.data(), key_.size())));
    } else if (member_) {
        *member_ = std::move(value_);
    } else {
        AddMember(object_, key_, std::move(value_));
    }
}

}  // namespace vantik
