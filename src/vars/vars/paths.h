#pragma once

#include <functional>
#include <optional>
#include <string>

#include "vars/vars/process.h"

// A variable path names one value of the parameter model. With a leading "/" it is absolute ("/preset.agc.drive"),
// without it names a variable of the object at hand ("drive", "vu.gain.1"). "|" and ":" join several paths, a suffix
// after "@" is carried along, and ".*" stands for every element of an array object.
// Whatever does not resolve throws CDescriptionError.

namespace vantik::vars {

inline constexpr int kNoIndex = -1;

/// Where an object's variable is looked for.
enum class SearchMode { ParametersThenMeters, Parameters, Meters };

/// One element of one entry of an object list: what relative paths are relative to. The bars have no object.
struct Scope {
    const CProcess& process;
    ListEntry entry = {};
    const Element* object = nullptr;
    int index = kNoIndex;
};

/// A variable that was looked up, and its full path as the browser uses it.
struct ResolvedVar {
    std::string path;
    const Element& var;
};

/// The variable that a relative path names in an object, or null.
const Element* CheckVar(const Element& object, const std::string& path, SearchMode mode);

/// The object that a path such as "preset.agc" or "/plugin.vu.settings.eq.2" names, and which of its variables.
/// `varPath` is only quoted in messages.
std::pair<Scope, SearchMode> FindObjectPath(const CProcess& process, const std::string& objectPath,
                                            const std::string& varPath = {});

/// Looks up a single variable, in the object of `objectPath` when one is given.
ResolvedVar GetVarPath(const Scope& scope, const std::string& path, const std::string& objectPath = {});

/// The full form of a text of paths, empty for an empty text. Absolute paths are not checked.
std::string BuildVarPath(const Scope& scope, const std::string& path);

/// The variable of a plain path, or null; a relative one is looked for in `object`. Malformed paths throw.
const Element* FindVarFromPath(const CProcess& process, const std::string& path, const Element& object);

/// The path without its leading "/".
std::string WithoutRoot(const std::string& path);

/// Replaces "%NUM%" by the index counted from 1, and "%IDX%" by the index itself.
std::string ReplaceIndex(const std::string& text, int index);

/// Splits at the separator, maps every part and joins the results with the separator again.
std::string MapParts(const std::string& text, char separator,
                     const std::function<std::string(const std::string&)>& map);

}  // namespace vantik::vars
