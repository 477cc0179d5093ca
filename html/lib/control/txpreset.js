// The lists of user and factory presets, and the commands that act on a choice from them.

import { delay, parseDate } from "../script.js";
import { defineWidget } from "../wsjquery-class.js";
import { msgBox, msgBoxOk, msgBoxOkCancel } from "./txdialog.js";
import "./txtable.js";

const COMMAND_DELAY_MS = 50; // lets a message box close first

export const displayName = (preset) => preset.displayname || preset.name;

export const dateText = (date) =>
    parseDate(date)?.toLocaleString(undefined, { dateStyle: "short", timeStyle: "short" }) ?? "";

/** The cells that a list can have, by the `data-column` of its heads. */
const CELLS = {
    check: () => $("<td class='cell-icon'><input type='checkbox' aria-label='Choose'></td>"),
    name: (preset) => $("<td class='preset-name'>").text(displayName(preset)),
    library: (preset) => $("<td>").text(preset.library.join(", ")),
    tags: (preset) => $("<td>").text(preset.tags.join(", ")),
    modify: (preset) => $("<td>", { text: dateText(preset.modify), "data-sort": preset.modify ?? "" }),
    onair: (preset) => $("<td>", { text: dateText(preset.onair), "data-sort": preset.onair ?? "" }),
    info: () => $("<td class='cell-icon'><button type='button' class='preset-info' aria-label='Preset Info'></td>"),
};

/**
 * Asks whether to save the changed on-air preset first. Resolves with whether to go on: not after "Cancel", and not
 * when the save failed, for the changes would be lost.
 */
export async function offerToSave(question) {
    const choice = await msgBox(question, ["Save", "Don't Save", "Cancel"]);
    await delay(COMMAND_DELAY_MS);
    if (choice !== "Save") return choice === "Don't Save";
    return (await document.wssl?.set_value_cmd("save", null))?.OK !== undefined;
}

/** Kept as the data "presets" of its element, on which it triggers "selectionChange" and "presetInfo". */
class PresetList {
    presets = [];
    onAir;
    changed = false;
    #passes = () => true;
    #chosen = new Set(); // names
    #anchor; // the name from which a choice with the shift key extends

    constructor($list) {
        this.$list = $list.addClass("wsserverlink-preset").data("presets", this);
        this.$table = $list.find("table").init_txtable();
        const { presetlist, presetonair, presetchanged, select, loadpreset } = $list[0].dataset;

        $list.follow(presetlist, (presets) => this.#update({ presets }));
        $list.follow(presetonair, ({ name }) => this.#update({ onAir: name }));
        $list.follow(presetchanged, (changed) => this.#update({ changed }));

        if (select) $list.on("click", "tbody tr", (event) => this.#choose(event, select === "multi"));
        $list.on("click", ".preset-info", ({ target }) => $list.trigger("presetInfo", presetOf(target)));
        if (loadpreset === "true") {
            $list.on("dblclick", "tbody td:not(.cell-icon)", ({ target }) => this.load(presetOf(target).name));
            $list.longPress("tbody tr", (row) => this.load(presetOf(row).name));
        }
    }

    /** The chosen presets, in the order of the instance's list. */
    get selection() {
        return this.presets.filter((preset) => this.#chosen.has(preset.name));
    }

    /** Shows only the presets for which `passes` holds, and clears the choice. */
    setFilter(passes) {
        this.#passes = passes;
        this.#chosen.clear();
        this.#update();
    }

    async load(name) {
        const question = `Preset '${this.onAir}' is modified, do you want to save it before loading '${name}' ?`;
        const mustAsk = this.changed && $(document.body).is("[data-may-save]");
        if (!mustAsk || (await offerToSave(question))) this.$list.data("wssl")?.set_value_cmd("load", name);
    }

    /** Saves the on-air preset, under `name` when one is given. */
    save(name = null) {
        this.$list.data("wssl")?.set_value_cmd("save", name);
    }

    async deleteChosen() {
        const names = this.selection.map((preset) => preset.name);
        if (names.length === 1 && names[0] === this.onAir) {
            msgBoxOk("It is impossible to delete the On Air Preset!");
            return;
        }
        const question =
            names.length === 1
                ? `Do you really want to delete Preset "${names[0]}"?`
                : "Do you really want to delete all selected Presets?";
        if (!(await msgBoxOkCancel(question))) return;
        await delay(COMMAND_DELAY_MS);
        this.$list.data("wssl")?.set_value_cmd("delete", names);
    }

    #update(change) {
        Object.assign(this, change);
        const columns = this.$table.find("thead th").map((_, head) => head.dataset.column);
        const rows = this.presets.filter(this.#passes).map((preset) => {
            const $row = $("<tr>").data("preset", preset);
            $row.toggleClass("preset-onair", preset.name === this.onAir).toggleClass("preset-changed", this.changed);
            return $row.append(columns.toArray().map((column) => CELLS[column](preset)));
        });
        this.$table.children("tbody").empty().append(rows);
        this.$table.triggerHandler("rowsChanged");
        this.#showChoice();
    }

    #choose({ currentTarget: row, target, shiftKey, ctrlKey, metaKey }, several) {
        const { name } = presetOf(row);
        if (several && shiftKey && this.#anchor !== undefined) {
            const shown = [...row.parentNode.rows].map((each) => presetOf(each).name);
            const [first, last] = [this.#anchor, name].map((end) => shown.indexOf(end)).sort((a, b) => a - b);
            this.#chosen = new Set(shown.slice(Math.max(0, first), last + 1));
        } else {
            if (!several || !(ctrlKey || metaKey || $(target).is("input"))) this.#chosen.clear();
            if (!this.#chosen.delete(name)) this.#chosen.add(name);
            this.#anchor = name;
        }
        this.#showChoice();
    }

    #showChoice() {
        for (const row of this.$table.find("tbody tr")) {
            const chosen = this.#chosen.has(presetOf(row).name);
            $(row).toggleClass("selected", chosen).find("input").prop("checked", chosen);
        }
        this.$list.trigger("selectionChange");
    }
}

const presetOf = (element) => $(element).closest("tr").data("preset");

defineWidget("preset", {
    ".wsserverlink-presetlist, .wsserverlink-presetfactorylist": ($list) => new PresetList($list),
});
