#include "control/dispatcher.h"

#include <algorithm>
#include <array>
#include <new>

#include "base/log.h"

namespace vantik {
namespace {

/// How a command that succeeded is answered.
enum class Reply {
    Ok,        ///< {"OK":{"command":name}}
    Document,  ///< the whole request, with the result in place of the argument
    Result,    ///< {name:result}
    OwnText,   ///< the result is a string that holds the answer
};

struct Command {
    std::string_view name;
    commands::Handler run;
    Reply reply;
    bool relayed = false;  ///< the plug-ins take part
};
constexpr bool kRelayed = true;

constexpr std::array kCommands{
    Command{"get", commands::Get, Reply::Document, kRelayed},
    Command{"change", commands::Change, Reply::Document, kRelayed},
    Command{"set", commands::Set, Reply::Ok, kRelayed},
    Command{"save", commands::Save, Reply::Ok},
    Command{"load", commands::Load, Reply::Ok},
    Command{"delete", commands::Delete, Reply::Ok},
    Command{"factoryload", commands::FactoryLoad, Reply::Ok},
    Command{"rename", commands::Rename, Reply::Ok},
    Command{"import", commands::Import, Reply::Ok},
    Command{"export", commands::Export, Reply::Result},
    Command{"exportfactory", commands::ExportFactory, Reply::Result},
    Command{"new", commands::New, Reply::Result},
    Command{"undo", commands::Undo, Reply::Ok},
    Command{"redo", commands::Redo, Reply::Ok},
    Command{"_auth", commands::Auth, Reply::OwnText},
    Command{"_info", commands::Info, Reply::Document},
    Command{"_vars_xml", commands::VarsXml, Reply::Document},
    Command{"_image", commands::Image, Reply::Document},
    Command{"_ico", commands::Icon, Reply::Document},
    Command{"_factory_list", commands::FactoryList, Reply::Document},
};

std::string ErrorAnswer(std::string_view command, std::string_view message, Json details = JsonObject()) {
    Json error = JsonObject("command", command, "message", message);
    for (auto& [key, value] : details.GetObject()) AddMember(error, StringOf(key), std::move(value));
    return PrintJson(JsonObject("ERROR", std::move(error)));
}

/// An escape could spell any of the words.
bool MayHoldSecret(std::string_view text) {
    return std::ranges::any_of(std::array{"auth", "secret", "\\u"},
                               [&](const char* word) { return text.find(word) != std::string_view::npos; });
}

std::optional<Json> ParseRequest(std::string_view text) {
    JsonParseError error;
    auto document = ParseJson(text, &error);
    if (document && document->IsObject() && !document->ObjectEmpty()) return document;

    VANTIK_LOG(Warn) << " ProcessJson parse error: " << error.Text();
    VANTIK_LOG(Verb3) << "  message was: " << (MayHoldSecret(text) ? "(withheld, it may hold a secret)" : text);
    return std::nullopt;
}

}  // namespace

CDispatcher::CDispatcher(CSkyvaneProcessing& controller) : controller_(controller) {
    client_.plugins = controller.Plugins().NewClients();
}

JsonAnswer CDispatcher::ProcessJson(std::string_view text) {
    std::string_view name = "_unknown_";
    bool changed = false;
    try {
        return Run(text, name, changed);
    } catch (const std::bad_alloc&) {
        // The answer, or the document it is written from, outgrew the memory. What the command changed stays.
        VANTIK_LOG(Error) << "Failed create answer to " << name;
        if (name == "change") client_.StartOver();
        return {ErrorAnswer(name, ""), changed};
    }
}

JsonAnswer CDispatcher::Run(std::string_view text, std::string_view& name, bool& changed) {
    auto document = ParseRequest(text);
    if (!document) return {ErrorAnswer("_unknown_", "Bad JSON string")};

    auto& [key, argument] = *document->MemberBegin();
    const auto command = std::ranges::find(kCommands, StringOf(key), &Command::name);
    if (command == kCommands.end()) return {ErrorAnswer(StringOf(key), "unknown command")};
    name = command->name;

    Request request{controller_, client_, argument};
    // Told even when the answer fails, which may happen after the change.
    struct Report {
        const bool& from;
        bool& to;
        ~Report() { to = from; }
    } report{request.changed, changed};
    const JsonResult result =
        command->relayed ? commands::RelayToPlugins(request, command->name, command->run) : command->run(request);
    if (!result) {
        return {ErrorAnswer(command->name, result.FormatMessage(), std::move(request.failureDetails)), request.changed};
    }

    switch (request.hasPluginData ? Reply::Document : command->reply) {
        case Reply::Ok:
            return {PrintJson(JsonObject("OK", JsonObject("command", command->name))), request.changed};
        case Reply::OwnText:
            return {std::string(StringOf(argument)), request.changed};
        case Reply::Result:
            document->EraseMember(document->MemberBegin() + 1, document->MemberEnd());
            break;
        case Reply::Document:
            break;
    }
    return {DataAnswer(command->name, *document), request.changed};
}

std::string CDispatcher::DataAnswer(std::string_view command, Json& document) {
    const bool isChange = command == "change";
    if (isChange && client_.authChanges != controller_.GetAuthChanges()) {
        client_.authChanges = controller_.GetAuthChanges();
        AddMember(document, "_auth_changed_", true);
    }
    if (std::string answer = PrintJson(document); !answer.empty()) return answer;

    VANTIK_LOG(Error) << "Failed create answer to " << command;
    if (isChange) client_.StartOver();
    return ErrorAnswer(command, "");
}

}  // namespace vantik
