/*
 * Flattens two accounts of the same parameters, the field tables of the model and the product
 * description, into maps keyed by dotted paths such as preset.agc.attack. The first test requires
 * equal key sets before it compares defaults, array sizes, choices and ranges path by path. The
 * second searches the generated pages for such paths and looks each one up in the model's map. The
 * last pins chosen labels, counts and bindings of those pages.
 */
#include "vars/vars/product.h"

#include <regex>

#include "base/text.h"
#include "helpers.h"
#include "params/model_json.h"

#include "vars/vars/numbers.h"
#include "vars/vars/scales.h"
#include "vars/webhtml/pages.h"

namespace vantik::vars {
namespace {

using testing::ElementsAreArray;

/// One public value of the parameter model as its field table gives it.
struct ModelField {
    // Taken from a default-constructed model; an array here stands for an array parameter, and its
    // length is compared too.
    Json initial;
    Bounds bounds;
    // Stays empty unless the value is an enumeration.
    std::vector<std::string> choices = {};
};

using ModelFields = std::map<std::string, ModelField>;

// Walks records recursively and adds one entry per leaf. Bounds come from the field table of the
// enclosing record; those handed to a nested record go unused, since its own fields bring theirs.
template <class Value>
void Collect(ModelFields& fields, const std::string& path, const Value& value, Bounds bounds = {}) {
    if constexpr (Record<Value>) {
        ForEachField<Value>([&](const auto& field) {
            // Skipping an expert field also drops everything nested below it.
            if (!field.traits.expert) Collect(fields, Concat(path, ".", field.key), value.*field.member, field.bounds);
        });
    } else {
        ModelField& field = fields.emplace(path, ModelField{AsJSON(value), bounds}).first->second;
        if constexpr (Enumeration<Value>) {
            // Relies on codes running from 0 without gaps and on an empty display name after the
            // last one; a gap would cut the list short.
            for (std::uint32_t code = 0; !DisplayName(Value{code}).empty(); ++code) {
                field.choices.emplace_back(DisplayName(Value{code}));
            }
        }
    }
}

// The three root names must equal the first segments that VariablesOf builds, or no key would
// match.
ModelFields FieldsOfTheModel() {
    const auto model = std::make_unique<ParameterModel>();
    ModelFields fields;
    Collect(fields, "preset", model->preset);
    Collect(fields, "settings", model->settings);
    Collect(fields, "vu", model->vu);
    return fields;
}

/// Every value of the description by its path; a structured meter gives one for each of its members.
std::map<std::string, const Element*> VariablesOf(const CProcess& process) {
    // Holds addresses rather than copies, so the process must outlive the map.
    std::map<std::string, const Element*> variables;
    for (const ListEntry& entry : process.ObjectEntries()) {
        for (const Kind vars : {Kind::Parameters, Kind::Meters}) {
            for (const Element& var : process.GetObject(entry["object"]).One(vars).All(Kind::Var)) {
                const std::string path = Concat(entry.BasePath(vars), ".", entry["id"], ".", var["id"]);
                if (!var.Has("struct")) {
                    variables[path] = &var;
                    continue;
                }
                for (const Element& member : process.FindStruct(var["struct"])->All(Kind::Var)) {
                    variables[path + "." + member["id"]] = &member;
                }
            }
        }
    }
    return variables;
}

// For a std::map the keys come out sorted, so equal key sets give equal vectors.
std::vector<std::string> KeysOf(const auto& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

// An empty default counts as false for a bool, as the first item for an enum and as 0 for a
// number.
void ExpectTypeAndDefault(const Element& scale, std::string_view described, const Json& initial) {
    if (scale["mode"] == "bool") {
        EXPECT_EQ(initial.GetBool(), described == "true");
    } else if (scale["mode"] == "enum") {
        const Element* item = described.empty() ? &scale.One(Kind::ScaleItem) : scale.Find(Kind::ScaleItem, described);
        // Leaves only this helper on failure; the caller goes on with its next array element.
        ASSERT_TRUE(item);
        EXPECT_EQ(StringOf(initial), GetName(*item));
    } else {
        // The JSON type must fit as well as the value: integer in mode int, and not an integer in
        // the other numeric modes.
        EXPECT_EQ(initial.IsInt(), scale["mode"] == "int");
        EXPECT_FLOAT_EQ(initial.GetDouble(), described.empty() ? 0 : Evaluate(described).value());
    }
}

void ExpectSameValues(const CProcess& process, const Element& var, const ModelField& field) {
    const Element* scale = process.FindScale(var["scale"]);
    ASSERT_TRUE(scale);
    // A scalar has array size 0 in the description, so the model's side is mapped to 0 as well.
    ASSERT_EQ(process.GetArraySize(var), field.initial.IsArray() ? static_cast<int>(field.initial.Size()) : 0);

    // One default serves all elements, while a longer list is matched by index: for size 3, "5" is
    // compared three times, and "1,2,3" element by element. A scalar with size 0 still gets one
    // pass through the max with 1.
    const auto defaults = Split(var["default"], ',');
    for (int i = 0; i < std::max(process.GetArraySize(var), 1); ++i) {
        ExpectTypeAndDefault(*scale, defaults.at(defaults.size() == 1 ? 0 : i),
                             field.initial.IsArray() ? field.initial[i] : field.initial);
    }

    // Order counts as well as names, and a scale of a non-enumeration field must have no items.
    std::vector<std::string> choices;
    std::ranges::transform(scale->All(Kind::ScaleItem), std::back_inserter(choices), GetName);
    EXPECT_EQ(choices, field.choices);
}

TEST(ProductDescription, AgreesWithTheFieldTablesOfTheModel) {
    CProcess process(ProductDescription());
    process.Initialize();
    const ModelFields fields = FieldsOfTheModel();
    const auto variables = VariablesOf(process);
    // Has to stop the test on a mismatch, because fields.at below throws for a path the model
    // lacks.
    ASSERT_THAT(KeysOf(variables), ElementsAreArray(KeysOf(fields)));

    for (const auto& [path, var] : variables) {
        SCOPED_TRACE(path);
        const ModelField& field = fields.at(path);
        ExpectSameValues(process, *var, field);

        // The range of a meter is only that of its display.
        const std::string& min = GetScaleAttribute(process, *var, "min");
        if (path.starts_with("vu.") || min.empty()) continue;
        EXPECT_FLOAT_EQ(Evaluate(min).value(), field.bounds.min);
        EXPECT_FLOAT_EQ(Evaluate(GetScaleAttribute(process, *var, "max")).value(), field.bounds.max);
    }
}

// Absolute paths in conditions are not checked while the pages are built.
TEST(ProductDescription, BindsItsPagesOnlyToValuesOfTheModel) {
    const ModelFields fields = FieldsOfTheModel();
    // The closing delimiter is left out of the match so that it can open the next one:
    // "vu.in.bs_user|vu.r128.bs_user" yields both paths.
    const std::regex path(R"(["|]((preset|settings|vu)\.[^"|]+))");
    int count = 0;
    // Naming the member directly keeps the whole temporary result alive during the loop.
    for (const auto& [name, page] : webhtml::GeneratePages(ProductDescription(), "").files) {
        for (std::sregex_iterator match(page.begin(), page.end(), path), end; match != end; ++match, ++count) {
            EXPECT_TRUE(fields.contains(match->str(1))) << match->str(1) << " in " << name;
        }
    }
    // Without a lower limit the test would also pass if the expression matched nothing.
    EXPECT_GT(count, 500);
}

TEST(ProductDescription, GivesEveryStageItsScreen) {
    auto [files, hasAdvertise] = webhtml::GeneratePages(ProductDescription(), "");
    EXPECT_FALSE(hasAdvertise);
    EXPECT_THAT(KeysOf(files), testing::ElementsAre("channelbar.html", "headertab.html", "presetbar.html", "setup.html",
                                                    "setup_header.html", "statusbar.html", "variabledescr.js",
                                                    "vumeters.html", "vutable.html", "work.html"));
    // The joined text is empty only if all four pages are. Indexing would insert an empty entry
    // for an absent name, so the key list above is what proves that they exist.
    EXPECT_EQ(files["headertab.html"] + files["channelbar.html"] + files["statusbar.html"] + files["vutable.html"], "");

    // Each pair is an XPath and the text expected for its matches, joined by semicolons, so button
    // order counts too. The twelve labels and the twelve diagram buttons are checked separately.
    CMarkup(files["work.html"])
        .Expect({
            {"/div/div/ul/button",
             "Preset Setup; 2-Band AGC; Wide-Band AGC; Tone FX; Stereo FX; 6-Band Expander & De-Clipper; 6-Band "
             "Process; "
             "6-Band Limiter; 3-Band Limiter; 4-Band Param EQ; Final Limiter; R128 (Preset)"},
            {"count(/div/div[@class='diagram']//button)", "12"},
            {"//div[@id='_process_agc']//a/@href",
             "#_process_agc_Basic; #_process_agc_Advanced; #_process_agc_Voice_Smoother"},
            {"//*[@id='_process_agc_Basic_attack_slider_all']/@*[starts-with(name(), 'data-')]",
             "preset.agc.attack; Attack; all; |preset.agc.on; 1; 32000; 1; 1; LO|HI; dB/s; vu.agc.attack_min_vu; "
             "vu.agc.attack_max_vu"},
        });
    CMarkup(files["setup_header.html"])
        .Expect({{"/li/a", "Input/Output Gain; Voice/Mono Detect; R128; Diversity Delay"}});
    CMarkup(files["vumeters.html"])
        .Expect({
            {"count(/div/div[@class='vumeter-subgroup'])", "7"},
            {"//*[@class='wsserverlink-history']/@*[starts-with(name(), 'data-var')]",
             "history.var1; history.var2; vu.in.bs_user|vu.r128.bs_user; settings.general.history_unit; "
             "Second@sec|Minute@min|Hour@hrs|Day@day; 5; 10; vu.r128.vu_target; vu.r128.vu_on; -36; 0"},
            {"//scale/@data-max", "0; 0; -8; -12"},
        });
    // A union gives its nodes in document order, which is why the bypass text stands between the
    // first and second include.
    CMarkup(files["presetbar.html"])
        .Expect({
            {"//@html-include | //@data-text-off",
             "presetbar_presetname; FULL BYPASS; presetbar_presetundoredo; presetbar_presetsave"},
            {"//div[@data-variable='settings.general.operate']/@class",
             "main-bt presetbar-button-onoff presetbar-button-onoffalert accessloadpreset"},
        });
}

}  // namespace
}  // namespace vantik::vars
