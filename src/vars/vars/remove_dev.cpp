#include "vars/vars/remove_dev.h"

#include "vars/vars/paths.h"

namespace vantik::vars {
namespace {

bool IsForDevelopment(const Element& element) {
    return element["dev"] == "1";
}

/// Prunes the workspaces of one object.
class CPruner {
public:
    CPruner(const CProcess& process, const Element& object) : process_(process), object_(object) {}

    void PruneWorkspace(Element& workspace) const {
        for (const char* attribute : {"bypassvar", "showvar", "hidevar"}) ClearIfDangling(workspace, attribute);
        std::erase_if(workspace.All(Kind::Config), IsForDevelopment);
        for (Element& config : workspace.All(Kind::Config)) {
            ClearIfDangling(config, "bypassvar");
            for (Element& row : config.All(Kind::Row)) PruneControls(row, SearchMode::ParametersThenMeters);
        }
        PruneItems(workspace);
    }

private:
    void ClearIfDangling(Element& element, const char* attribute) const {
        if (element.Has(attribute) && !FindVarFromPath(process_, element[attribute], object_)) {
            element.Set(attribute, "");
        }
    }

    /// Items go at every development level, where variables and configurations go at level 1 only.
    void PruneItems(Element& parent) const {
        std::erase_if(parent.All(Kind::Item), [](const Element& item) { return item.Has("dev"); });
        for (Element& item : parent.All(Kind::Item)) {
            PruneItems(item);
            PruneControls(item, SearchMode::Parameters);
        }
    }

    void PruneControls(Element& parent, SearchMode gainSearch) const {
        std::erase_if(parent.All(Kind::Control), [&](const Element& control) {
            return control.name == "parameq" ? !CheckVar(object_, control["gain"], gainSearch) : !Resolves(control);
        });
    }

    bool Resolves(const Element& control) const {
        if (!control.Has("var")) return true;
        if (!control.Has("object_path")) {
            return CheckVar(object_, control["var"], SearchMode::ParametersThenMeters) != nullptr;
        }
        try {
            GetVarPath({process_}, control["var"], control["object_path"]);
            return true;
        } catch (const CDescriptionError&) {
            return false;
        }
    }

    const CProcess& process_;
    const Element& object_;
};

}  // namespace

void RemoveDev(CProcess& process) {
    auto& objects = process.Root().One(Kind::Objects).All(Kind::Object);
    for (Element& object : objects) {
        std::erase_if(object.One(Kind::Parameters).All(Kind::Var), IsForDevelopment);
        std::erase_if(object.One(Kind::Meters).All(Kind::Var), IsForDevelopment);
    }
    for (Element& object : objects) {
        for (Element& workspace : object.All(Kind::Workspace)) CPruner(process, object).PruneWorkspace(workspace);
    }
}

}  // namespace vantik::vars
