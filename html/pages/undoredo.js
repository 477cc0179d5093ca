// Undo and redo: the buttons of the preset bar and the dialog that lists the steps.

import { makeDialog } from "../lib/control/txdialog.js";
import { sameValue } from "../lib/mirror.js";
import { average } from "../lib/scale.js";
import { describe, parseDate, splitList, valueText, withUnit } from "../lib/script.js";

/** The variables that a step's action {"preset":{group:{parameter:value}}} sets, with their values. */
function variablesOf(action) {
    return Object.entries(action?.preset ?? {}).flatMap(([group, parameters]) =>
        Object.entries(parameters ?? {}).map(([parameter, value]) => [`preset.${group}.${parameter}`, value]),
    );
}

/** Narrows the change of an array to the element that changed, or else to the averages. */
function narrow(name, before, after) {
    const { usechannel, usechannelobj, dims } = describe(name);
    const labels = splitList(dims);
    if (usechannel && Array.isArray(before) && Array.isArray(after)) {
        const changed = [...before.keys()].filter((at) => valueText(name, before[at]) !== valueText(name, after[at]));
        const [index] = changed;
        if (changed.length === 1) return { stage: labels[index] ?? index + 1, values: [before[index], after[index]] };
        const summary = (values) => (typeof values[0] === "number" ? average(values) : values);
        return { stage: labels.length > 0 ? "All" : undefined, values: [before, after].map(summary) };
    }
    const [key, ...otherKeys] = usechannelobj ? Object.keys(before) : [];
    if (/^\d+$/.test(key) && otherKeys.length === 0) {
        return { parameter: labels[key] ?? Number(key) + 1, values: [before[key], after?.[key]] };
    }
    return { values: [before, after] };
}

/** The texts of the columns "Stage", "Parameter", "Old" and "New". */
function changeTexts({ name, before, after }) {
    const group = name.split(".").slice(0, 2).join(".");
    const { title, unit } = describe(name);
    const { stage, parameter, values } = narrow(name, before, after);
    const labelled = (text, label) => (label === undefined ? text : `${text} (${label})`);
    return [
        labelled(describe(group).vargoup ?? group, stage),
        labelled(title ?? name, parameter),
        ...values.map((value) => (value === undefined ? "" : withUnit(valueText(name, value), unit))),
    ];
}

/** Newest first. A step holds the values before it; those after it are the next step's, or the present ones. */
function makeRows(steps) {
    const later = new Map();
    return steps.toReversed().map(({ time, action }) => {
        const changes = variablesOf(action).map(([name, before]) => {
            const after = later.get(name) ?? document.wssl.get_var_value(name);
            later.set(name, before);
            return { name, before, after };
        });
        const real = changes.filter(({ before, after }) => !sameValue(before, after));
        const lines = (real.length > 0 ? real : changes).map(changeTexts);
        const details = [0, 1, 2, 3].map((column) => lines.map((texts) => texts[column]).join("\n"));

        const date = parseDate(time);
        const texts = [date?.toLocaleDateString() ?? "", date?.toLocaleTimeString() ?? "", ...details];
        return $("<tr>").append(texts.map((text) => $("<td>").text(text)));
    });
}

function initList($dialog, command) {
    const $table = $dialog.find(`table[data-stack=${command}]`);
    const $body = $table.children("tbody");
    let steps = [];
    let chosen = 1;

    function choose(count) {
        chosen = count;
        $body.children().each((index, row) => void $(row).toggleClass("selected", index < count));
    }

    function rebuild() {
        if (!$dialog.dialog("isOpen") || !document.wssl) return;
        $body.empty().append(makeRows(steps));
        choose(chosen);
    }

    $table.follow(`undoredo.${command}`, (value) => {
        steps = value;
        chosen = 1;
        rebuild();
    });
    $table.follow("preset", rebuild); // keeps the column "New" current
    $dialog.on("dialogopen", rebuild);
    $body.on("click", "tr", ({ currentTarget: row }) => choose(row.sectionRowIndex + 1));
    $dialog.find(`button[data-stack=${command}]`).on("click", () => {
        if (steps.length > 0) document.wssl?.set_value_cmd(command, chosen);
    });
}

export function undoredo_include_done() {
    const $dialog = makeDialog($("#undoredodlg"), { modal: false, width: 840, height: 520 });
    $("#open-undoredo").on("click", () => $dialog.dialog("open"));
    for (const command of ["undo", "redo"]) {
        initList($dialog, command);
        $(`.presetbar [data-step=${command}]`).on("click", () => document.wssl?.set_value_cmd(command, 1));
    }
}
