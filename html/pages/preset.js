// The preset dialog with its views "load", "saveas" and "new", and the small dialogs that it opens.

import { closeDialog, makeDialog, msgBoxOk } from "../lib/control/txdialog.js";
import { dateText, displayName, offerToSave } from "../lib/control/txpreset.js";
import { chooseFiles, FILE_NAME_FORBIDDEN, readJsonFile } from "../lib/script.js";
import { initPresetFilters } from "./presetfilters.js";

const VIEW_TITLES = { load: "User Presets", saveas: "Save As", new: "New Preset" };
const DATE_FACTS = ["create", "modify", "onair"];

const userList = () => $("#user-presets").data("presets");
const factoryList = () => $("#factory-presets").data("presets");
const namesOf = (list) => list.selection.map((preset) => preset.name);
const send = (command, value) => document.wssl?.set_value_cmd(command, value);
const nameField = (form) => $(form).find("input");

function showView(view) {
    const $dialog = $("#presetdlg").dialog("option", "title", VIEW_TITLES[view]);
    $dialog.find("[data-views]").hide_ctrl().filter(`[data-views~=${view}]`).show_ctrl();
    $dialog.dialog("open").find(`form[data-views=${view}] input`).val("").trigger("input").trigger("focus");
    $dialog.find(".preset-onair")[0]?.scrollIntoView({ block: "nearest" });
}

function showFacts($facts, preset) {
    for (const fact of $facts.find("[data-fact]")) {
        const value = preset?.[fact.dataset.fact] ?? "";
        fact.textContent = DATE_FACTS.includes(fact.dataset.fact) ? dateText(value) : [value].flat().join(", ");
    }
}

function showUserChoice() {
    const { selection } = userList();
    $("#presetdlg [data-needs=one]").prop("disabled", selection.length !== 1);
    $("#presetdlg [data-needs=some]").prop("disabled", selection.length === 0);
    showFacts($("#preset-details"), selection.length === 1 ? selection[0] : undefined);
}

async function importFiles() {
    for (const file of await chooseFiles($("#presetdlg").attr("data-extension"), { multiple: true })) {
        const preset = file.name.replace(/\.[^.]*$/, "").replace(FILE_NAME_FORBIDDEN, "_");
        const content = await readJsonFile(file);
        if (content === undefined)
            await msgBoxOk(["Failed to import Preset!", $("<br>"), `${file.name}: Invalid Data`]);
        else send("import", { preset, content });
    }
}

async function createPresets(typedName) {
    const chosen = factoryList().selection;
    const { changed, onAir, selection } = userList();
    if (chosen.length === 0) return;
    const question = `Preset '${onAir}' is modified, do you want to save it ?`;
    if (changed && selection.length === 1 && !(await offerToSave(question))) return;

    if (chosen.length > 1) send("new", namesOf(factoryList()));
    else send("new", { name: typedName || displayName(chosen[0]), factory: chosen[0].name });
    showView("load");
}

/** Calls `submit` with the typed name. "Ok" is enabled while there is one, or while `readyAnyway` holds. */
function initNameForm($form, submit, readyAnyway = () => false) {
    const typed = () => nameField($form).val().trim();
    $form.on("input", () => $form.find("[type=submit]").prop("disabled", !typed() && !readyAnyway()));
    $form.on("submit", (event) => {
        event.preventDefault();
        submit(typed());
    });
}

function initSaveAsView() {
    initNameForm($("#saveas-form"), (name) => {
        userList().save(name);
        showView("load");
    });
}

function initNewView() {
    initPresetFilters($("#presetnewfilters"), $("#factory-presets"));
    initNameForm($("#new-form"), createPresets, () => factoryList().selection.length > 1);
    $("#factory-presets").on("selectionChange", () => {
        const { selection } = factoryList();
        const $name = nameField("#new-form").prop("disabled", selection.length > 1);
        if (selection.length > 0) $name.val(selection.length === 1 ? displayName(selection[0]) : "");
        $("#new-form").trigger("input");
    });
}

/** Returns the function that opens the dialog for a preset's name. */
function initRenameDialog() {
    const $form = $("#renamedlg");
    let oldName;
    makeDialog($form, { buttons: { Ok: () => $form[0].requestSubmit(), Cancel: closeDialog } });
    initNameForm($form, (name) => {
        if (userList().presets.some((preset) => preset.name === name)) {
            msgBoxOk(`Preset ${name} already exist!`);
        } else if (name) {
            send("rename", { preset: oldName, name });
            $form.dialog("close");
        }
    });
    return (name) => {
        oldName = name;
        nameField($form.dialog("open")).val(name).trigger("select");
    };
}

/** Call before the widgets are built: it adds fields for them. */
export function initPresetDialog() {
    if ($("#presetdlg").length === 0) return;
    const $dialog = makeDialog($("#presetdlg"), { width: 820, height: 600 });
    const $info = makeDialog($("#presetinfodlg"), { buttons: { Close: closeDialog } });
    const openRename = initRenameDialog();
    initPresetFilters($("#presetfilters"), $("#user-presets"));
    if ($("#new-form").length > 0) {
        initSaveAsView();
        initNewView();
    }

    const actions = {
        load: () => userList().load(namesOf(userList())[0]),
        delete: () => userList().deleteChosen(),
        rename: () => openRename(namesOf(userList())[0]),
        import: importFiles,
        export: () => send("export", namesOf(userList()).join(":")),
        exportFactory: () => send("exportfactory", namesOf(factoryList()).join(":")),
        showLoad: () => showView("load"),
        showNew: () => showView("new"),
        close: () => $dialog.dialog("close"),
    };
    $dialog.on("click", "[data-action]", ({ currentTarget }) => actions[currentTarget.dataset.action]());
    $("#user-presets").on({
        selectionChange: showUserChoice,
        presetInfo: (_, preset) => showFacts($info.dialog("open"), preset),
    });
    $(".open-presets").on("click", () => showView("load"));
    $(".save-preset").on("click", () => userList().save());
    $(".save-preset-as").on("click", () => showView("saveas"));
}
