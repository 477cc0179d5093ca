// The search field and the library and tag filters above a list of presets.

import { displayName } from "../lib/control/txpreset.js";
import { openMenu } from "../lib/menu.js";

/** The distinct values that `presets` have in their list `member`, sorted. */
const valuesOf = (presets, member) => [...new Set(presets.flatMap((preset) => preset[member]))].sort();

/** A menu of several choices. They are kept by the instance, for all its clients; the on/off switch is kept here. */
class ChoiceFilter {
    #chosen = [];

    constructor($filter, $bar, getPresets, onChange) {
        this.member = $filter.attr("data-filter");
        const variable = $bar.attr(`data-${this.member}`);
        const $switch = $filter.children(".switch").attr("id", `${$bar.attr("id")}_${this.member}`);
        const $menuButton = $filter.children(".preset-filter-menu");

        const turn = (on) => {
            this.on = on;
            $switch.attr("aria-checked", String(on));
            $menuButton.prop("disabled", !on);
        };
        turn(localStorage.getItem($switch.attr("id")) !== "false");
        $switch.on("click", () => {
            turn(!this.on);
            localStorage.setItem($switch.attr("id"), this.on);
            onChange();
        });

        $filter.follow(variable, (chosen) => {
            this.#chosen = chosen;
            $menuButton.children("b").text(chosen.join(", "));
            onChange();
        });
        $menuButton.on("click", () => this.#openMenu($menuButton, variable, getPresets()));
    }

    passes(preset) {
        const restricts = this.on && this.#chosen.length > 0;
        return !restricts || preset[this.member].some((value) => this.#chosen.includes(value));
    }

    /** A choice that no preset has any more is still offered, so that it can be taken back. */
    #openMenu($button, variable, presets) {
        const items = valuesOf([...presets, { [this.member]: this.#chosen }], this.member).map((value) => {
            const $box = $("<input type='checkbox'>").prop("checked", this.#chosen.includes(value));
            $box.on("change", () => {
                const others = this.#chosen.filter((other) => other !== value);
                document.wssl?.set_var_value(variable, $box.prop("checked") ? [...others, value] : others);
            });
            return $("<label class='menu-item check'>").text(value).prepend($box);
        });
        openMenu($button[0], items.length > 0 ? items : $("<span class='menu-empty'>").text("None"));
    }
}

/** Fills `$bar` with the filters of the preset list `$list`. */
export function initPresetFilters($bar, $list) {
    $bar.append($("#preset-filters")[0].content.cloneNode(true));
    let pattern = /(?:)/;

    function apply() {
        const named = (preset) => pattern.test(preset.name) || pattern.test(displayName(preset));
        $list.data("presets").setFilter((preset) => named(preset) && filters.every((filter) => filter.passes(preset)));
    }

    const getPresets = () => $list.data("presets").presets;
    const filters = [...$bar.children(".preset-filter")].map(
        (each) => new ChoiceFilter($(each), $bar, getPresets, apply),
    );
    $bar.find(".search").on("input", ({ target }) => {
        try {
            pattern = new RegExp(target.value, "i");
        } catch {
            return; // an expression that is still being typed
        }
        apply();
    });
}
