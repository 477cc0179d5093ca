#pragma once

#include "params/json_diff.h"
#include "params/json_read.h"
#include "params/json_write.h"
#include "params/model.h"

// The model as clients see it. For a single record use `FromJSON`, `ToJSON`, `AsJSON` and `DiffToJSON`.

namespace vantik {

/// Reads a `set` request; with `JSONFLAG_SENT`, as for what a client sends, its texts are held to their bounds. One
/// that names a read-only member fails without a message, after its other members have been read. Nothing is restored
/// after a failure: that is up to the caller.
JsonResult ModelFromJSON(const Json& request, ParameterModel& model, JsonFlags flags);

/// Answers `get`: the target is the request's argument, and becomes the answer.
JsonResult ModelToJSON(Json& target, const ParameterModel& model, JsonFlags flags);

/// Answers `change` with what differs from the client's reference, or with null, and brings the reference up to date.
JsonResult ModelDiffToJSON(Json& target, const ParameterModel& model, ParameterModel& reference, JsonFlags flags);

/// Answers a client's first `change` as `get` would. The reference takes what was sent and differs in all the rest.
JsonResult ModelFullDiffToJSON(Json& target, const ParameterModel& model, ParameterModel& reference, JsonFlags flags);

// The walks over a preset are long, so they are compiled once.
extern template JsonResult FromJSON(const Json&, PresetRecord&, JsonFlags, Bounds);
extern template JsonResult ToJSON(Json&, const PresetRecord&, JsonFlags);
extern template JsonResult DiffToJSON(Json&, const PresetRecord&, PresetRecord&, JsonFlags);

}  // namespace vantik
