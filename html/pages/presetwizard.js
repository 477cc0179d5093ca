// The first presets of an instance that has none, made from the factory presets that the user chooses.

import { closeDialog, makeDialog } from "../lib/control/txdialog.js";
import { displayName } from "../lib/control/txpreset.js";

const optionIn = (options, name) => (Array.isArray(options) ? options.find(({ Name }) => Name === name) : undefined);
const distinct = (values) => [...new Set(values.filter(Boolean))];

function checkBox(text, checked) {
    const $box = $("<input type='checkbox'>").prop({ checked, value: text });
    return $("<label class='check'>").text(text).prepend($box);
}

/** Builds the boxes of one library, or of all presets. Returns the function that gives the presets they choose. */
function buildGroup($dialog, { library, presets }, tagPositions) {
    const $group = $("<div class='wizard-group'>").appendTo($dialog);
    const $library = library === undefined ? undefined : checkBox(library, false).appendTo($group).children("input");
    const lines = Array.from({ length: tagPositions }, (_, position) => {
        const boxes = distinct(presets.map(({ tags }) => tags[position])).map((tag) => checkBox(tag, true));
        return $("<div class='wizard-tags'>").append(boxes).appendTo($group);
    });

    const refused = (tag, position) => lines[position]?.find("input:not(:checked)").is((_, box) => box.value === tag);
    return () => ($library?.prop("checked") === false ? [] : presets.filter(({ tags }) => !tags.some(refused)));
}

async function create(presets) {
    const names = presets.map((preset) => preset.name);
    const answer = await document.wssl?.set_value_cmd("new", names);
    if (answer?.new) document.wssl?.set_value_cmd("load", displayName(presets[0]));
}

/** `options` is the tree of the description's options. */
export function runPresetWizard(options) {
    const wizard = optionIn(options?.Options, "create_preset_wizard");
    const factory = document.wssl.get_var_value("factorylist") ?? [];
    const $dialog = $("#presetwizard");
    const hasNoPreset = document.wssl.get_var_value("presetlist")?.length === 0;
    if (!wizard || !hasNoPreset || factory.length === 0 || $dialog.length === 0) return;

    const libraries = optionIn(wizard.Value, "library") ? distinct(factory.flatMap(({ library }) => library)) : [];
    const tagOptions = optionIn(wizard.Value, "tags")?.Value;
    const tagPositions = Array.isArray(tagOptions) ? tagOptions.length : 0;
    const firstTags = tagPositions > 0 ? distinct(factory.map(({ tags }) => tags[0])) : [];
    if (libraries.length <= 1 && firstTags.length <= 1) {
        create(factory);
        return;
    }

    const ofLibrary = (library) => ({ library, presets: factory.filter((each) => each.library.includes(library)) });
    const groups = libraries.length > 0 ? libraries.map(ofLibrary) : [{ presets: factory }];
    const choosers = groups.map((group) => buildGroup($dialog, group, tagPositions));
    function confirm() {
        const chosen = distinct(choosers.flatMap((choose) => choose()));
        if (chosen.length === 0) return;
        create(chosen);
        $dialog.dialog("close");
    }
    makeDialog($dialog, { buttons: { Ok: confirm, Cancel: closeDialog } }).dialog("open");
}
