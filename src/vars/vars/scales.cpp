#include "vars/vars/scales.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "vars/vars/numbers.h"

namespace vantik::vars {
namespace {

constexpr int kUnbounded = -1;

const Element& GetScale(const CProcess& process, const Element& var) {
    const Element* scale = process.FindScale(var["scale"]);
    if (!scale) throw CDescriptionError("Scale " + var["scale"] + " not found");
    return *scale;
}

int Width(const std::string& text) {
    return static_cast<int>(text.size());
}

/// The width of a bound written with that many decimals; its width as it stands when either is no number.
int FixedWidth(const std::string& bound, std::optional<int> decimals) {
    const auto value = Evaluate(bound);
    if (!value || !decimals) return Width(bound);
    std::array<char, 128> text;
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), static_cast<float>(*value),
                                            std::chars_format::fixed, *decimals);
    return error == std::errc{} ? static_cast<int>(end - text.data()) : Width(bound);
}

}  // namespace

const std::string& GetName(const Element& item) {
    return item.Has("name") ? item["name"] : item["id"];
}

const std::string& GetTitle(const Element& item) {
    return item.Has("title") ? item["title"] : GetName(item);
}

const std::string& GetScaleAttribute(const CProcess& process, const Element& var, const std::string& attribute) {
    const std::string& own = var["scale-" + attribute];
    return own.empty() && var.Has("scale") ? GetScale(process, var)[attribute] : own;
}

const std::string& FindFirst(const Element& structure, std::string_view attribute) {
    static const std::string kNone;
    const auto& vars = structure.All(Kind::Var);
    const auto found = std::ranges::find_if(vars, [&](const Element& var) { return var.Has(attribute); });
    return found == vars.end() ? kNone : (*found)[attribute];
}

int GetMaxString(const CProcess& process, const Element& var) {
    if (!var.Has("scale")) return kUnbounded;
    const Element& scale = GetScale(process, var);
    const auto valueOr = [&](const char* attribute, const char* fallback) -> std::string {
        const std::string& value = GetScaleAttribute(process, var, attribute);
        return value.empty() ? fallback : value;
    };

    const std::string& mode = scale["mode"];
    if (mode == "bool") return std::max(Width(scale["checked"]), Width(scale["unchecked"]));
    if (mode == "int" || mode == "int64") return std::max(Width(valueOr("min", "0")), Width(valueOr("max", "888888")));
    if (mode == "float") {
        // Without any bound or precision, the stand-ins below count with all their decimals.
        const bool bounded = !valueOr("min", "").empty() || !valueOr("max", "").empty();
        const auto decimals = ParseDecimal(valueOr("precision", bounded ? "0" : ""));
        return std::max(FixedWidth(valueOr("min", "-888888.888888"), decimals),
                        FixedWidth(valueOr("max", "888888.888888"), decimals));
    }
    int width = kUnbounded;
    if (mode == "enum") {
        for (const Element& item : scale.All(Kind::ScaleItem)) width = std::max(width, Width(GetTitle(item)));
    }
    return width;
}

}  // namespace vantik::vars
