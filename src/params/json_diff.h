#pragma once

#include <optional>
#include <string_view>

#include "params/json_write.h"

// A difference writer writes only what differs from a reference, and copies what it writes into that reference, so
// each value is sent once. Targets, requests and failures are those of the plain writers.

namespace vantik {

/// Writes the differences of a record, or of any value that a record can hold. When there are none, a null target
/// stays null. An array or a list is written whole if any element differs.
template <class T>
JsonResult DiffToJSON(Json& target, const T& current, T& reference, JsonFlags flags = 0);

constexpr bool IsDifferenced(FieldTraits field, JsonFlags flags) {
    return TakesPart(field, flags) && !field.constant;
}

/// True when there is nothing to write. Clients poll all the time, so this only compares: stacks by their counters.
template <class T>
bool IsUpToDate(const T& current, const T& reference, JsonFlags flags) {
    if constexpr (HasDerivedFields<T>) {
        if (current.Derived() != reference.derivedSent) return false;
    }
    if constexpr (Record<T>) {
        return AllFields<T>([&](const auto& field) {
            return !IsDifferenced(field.traits, flags) ||
                   IsUpToDate(current.*field.member, reference.*field.member, flags);
        });
    } else if constexpr (kIsStack<T>) {
        return current.ChangeCount() == reference.ChangeCount() && current.PruneCount() == reference.PruneCount();
    } else {
        return current == reference;
    }
}

/// Writes one member of an object, or takes it out when it has no differences. When it fails, the key is on the path
/// and the reference is untouched: nothing of the member is sent, so nothing of it may count as sent.
template <class T>
JsonResult DiffToJSONMember(Json& object, std::string_view key, const T& current, T& reference, JsonFlags flags) {
    CMemberDraft draft(object, key, flags);
    if (!draft.IsWanted()) return {};

    if (Record<T> && draft.IsNarrowed()) {
        T advanced = reference;
        if (JsonResult result = DiffToJSON(draft.Value(), current, advanced, flags); !result) {
            return result.PushPath(key);
        }
        reference = std::move(advanced);
    } else {
        DiffToJSON(draft.Value(), current, reference, flags);  // Only a request for parts of a record can fail.
    }

    draft.Finish(/*drop=*/draft.IsEmpty());
    return {};
}

template <Record R>
JsonResult FieldsDiffToJSON(Json& object, const R& current, R& reference, JsonFlags flags) {
    JsonResult result;
    AllFields<R>([&](const auto& field) {
        if (!IsDifferenced(field.traits, flags)) return true;
        result = DiffToJSONMember(object, field.key, current.*field.member, reference.*field.member, flags);
        return result.ok;
    });
    return result;
}

template <Record R>
JsonResult RecordDiffToJSON(Json& target, const R& current, R& reference, JsonFlags flags) {
    JsonResult result = OpenObject(target, flags);
    if (result) result = FieldsDiffToJSON(target, current, reference, flags);
    if constexpr (HasDerivedFields<R>) {
        if (result) result = FieldsDiffToJSON(target, current.Derived(), reference.derivedSent, flags);
    }
    if (result) CloseObject(target);
    return result;
}

/// The steps that turn a client's copy of a stack into the current one: drop "prune" entries at the bottom, take
/// "pop" entries off the top, then add those of "push". Nothing when the entries are the same.
template <class Stack>
std::optional<Json> StackStepsToJSON(const Stack& current, const Stack& copy, JsonFlags flags) {
    std::size_t prune = 0;
    if (current.PruneCount() != copy.PruneCount()) {
        while (prune < copy.size() && (current.empty() || copy[prune] != current[0])) ++prune;
    }
    std::size_t kept = 0;
    while (kept < current.size() && prune + kept < copy.size() && copy[prune + kept] == current[kept]) ++kept;
    const std::size_t pop = copy.size() - prune - kept;
    if (prune == 0 && pop == 0 && kept == current.size()) return std::nullopt;

    Json steps = JsonObject("name", kStackClassName);
    if (prune > 0) AddMember(steps, "prune", static_cast<int>(prune));
    if (pop > 0) AddMember(steps, "pop", static_cast<int>(pop));
    if (kept < current.size()) AddMember(steps, "push", ElementsToJSON(current, flags, kept));
    return JsonObject(kClassKey, std::move(steps));
}

template <class Stack>
void JsonStackDiffToJSON(Json& target, const Stack& current, Stack& reference, JsonFlags flags) {
    // The difference is unsigned, so a reference that is ahead counts as far behind.
    if (current.ChangeCount() - reference.ChangeCount() >= Stack::kDepth) {
        target = AsJSON(current, flags);
    } else if (auto steps = StackStepsToJSON(current, reference, flags)) {
        target = std::move(*steps);
    }
    reference = current;
}

template <class T>
JsonResult DiffToJSON(Json& target, const T& current, T& reference, JsonFlags flags) {
    if constexpr (Record<T>) {
        if (target.IsNull() && IsUpToDate(current, reference, flags)) return {};
        return RecordDiffToJSON(target, current, reference, flags);
    } else {
        if (IsUpToDate(current, reference, flags)) return {};
        if constexpr (kIsStack<T>) {
            JsonStackDiffToJSON(target, current, reference, flags);
        } else {
            target = AsJSON(current, flags);
            reference = current;
        }
        return {};
    }
}

}  // namespace vantik
