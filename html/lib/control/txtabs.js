// Groups of tabs: a list of links, each to the page that it shows.

import { defineWidget } from "../wsjquery-class.js";
import { followFormatted } from "./txbase.js";

const COLLAPSED = -1;

/** Shows one page of a group at a time. Tabs that a condition hides give way to the first one that is shown. */
export class Tabs {
    #wanted = 0;

    /** `onChoose` is called with the index of a tab that the user clicks; it is to call `activate`. */
    constructor($group, onChoose) {
        this.$tabs = $group.children("ul").attr("role", "tablist").children("li");
        this.pages = this.$tabs.toArray().map((tab) => {
            const id = $(tab).children("a").attr("href").slice(1);
            return $group.children().filter((_, page) => page.id === id);
        });
        this.$tabs.children("a").attr("role", "tab");
        this.$tabs.on("click", "a", (event) => {
            event.preventDefault();
            onChoose(this.$tabs.index(event.delegateTarget));
        });
        this.$tabs.mutationObserver({ attributeFilter: ["hidden"] }, () => {
            const hadItsTurn = $group.is(":visible") && this.active === this.#wanted;
            this.activate(this.#wanted);
            if (hadItsTurn) this.#wanted = this.active; // a tab that goes away in sight does not jump back later
        });
    }

    /** The index of the page on show, or -1. */
    get active() {
        return this.$tabs.index(this.$tabs.filter(".active"));
    }

    activate(index) {
        this.#wanted = index;
        const usable = this.$tabs.not("[hidden]");
        const shown = index === COLLAPSED || usable.is(this.$tabs[index]) ? index : this.$tabs.index(usable.first());
        this.$tabs.each((at, tab) => {
            $(tab)
                .children("a")
                .attr("aria-selected", String(at === shown));
            this.pages[at]
                .addClass("tabs-page")
                .add(tab)
                .toggleClass("active", at === shown);
        });
    }
}

/** The index kept in the browser's storage under `key`; the first tab when there is none. */
export const storedIndex = (key) => Number(localStorage.getItem(key)) || 0;

/** The group's title button folds it away and brings back the tab that was open last. */
function buildGroup($group) {
    const [activeKey, lastKey] = [`${$group.attr("id")}_tabs`, `${$group.attr("id")}_lasttabs`];
    const $button = $group.children("ul").children(".tabs-spanbt");
    const tabs = new Tabs($group, choose);

    function show(index) {
        tabs.activate(index);
        $group.toggleClass("tabs-collapsed", index === COLLAPSED);
        $button.attr("aria-expanded", String(index !== COLLAPSED));
    }

    function choose(index) {
        localStorage.setItem(activeKey, index);
        if (index !== COLLAPSED) localStorage.setItem(lastKey, index);
        show(index);
    }

    $button.on("click", () => choose($group.hasClass("tabs-collapsed") ? storedIndex(lastKey) : COLLAPSED));
    $group.on("unfold", () => $group.hasClass("tabs-collapsed") && choose(storedIndex(lastKey)));
    if ($button.is("[data-variable-title]")) {
        followFormatted($button, $button.listAttr("variable-title"), $button.text().trim());
    }
    show(storedIndex(activeKey));
}

defineWidget("tabs", { ".tabs": buildGroup });
