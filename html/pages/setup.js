// The setup dialog.

import { closeDialog, makeDialog, msgBox } from "../lib/control/txdialog.js";
import { storedIndex, Tabs } from "../lib/control/txtabs.js";

const isUnapplied = ($part) => $part.find(".tx-unapplied").length > 0;

function tellLocalControls($part, event) {
    for (const control of $part.find(".tx-local")) $(control).triggerHandler(event);
}

/** The controls of such a section keep their edits until its "Apply" button is pressed. */
function initValidatingSection($section) {
    const $apply = $section.find(".setupdlg-validate-bt").addClass("primary").prop("disabled", true);
    $section.on("localChange", () => $apply.prop("disabled", !isUnapplied($section)));
    $apply.on("click", () => tellLocalControls($section, "applyLocal"));
}

/** Resolves with whether the page may be left. */
async function settleEdits($page) {
    const $sections = $page.find(".setupdlg-validate").filter((_, section) => isUnapplied($(section)));
    if ($sections.length === 0) return true;

    const question = ["Changes have not been applied.", $("<br>"), "Do you want to apply them now?"];
    const choice = await msgBox(question, ["Yes", "No", "Cancel"]);
    if (choice !== "Yes" && choice !== "No") return false;
    tellLocalControls($sections, choice === "Yes" ? "applyLocal" : "revertLocal");
    return true;
}

function initTabs($dialog) {
    const storageKey = `${$dialog.attr("id")}_lasttabs`;
    const tabs = new Tabs($dialog, async (index) => {
        if (index === tabs.active || !(await settleEdits(tabs.pages[tabs.active]))) return;
        tellLocalControls(tabs.pages[index], "revertLocal");
        tabs.activate(index);
        localStorage.setItem(storageKey, index);
    });
    tabs.activate(storedIndex(storageKey));
}

function initDisplayChoices() {
    const $theme = $("#theme").append(themes.all.map(({ path, title }) => new Option(title, path)));
    $theme.val(themes.current).on("change", () => themes.choose($theme.val()));

    const $bubble = $("#slidershowbubble").val(localStorage.getItem("slidershowbubble") ?? "yes");
    $bubble.on("change", () => localStorage.setItem("slidershowbubble", $bubble.val()));
}

export function setup_include_done() {
    const $dialog = makeDialog($("#setupdlg"), {
        width: 800,
        height: 560,
        modal: false,
        buttons: { Close: closeDialog },
    });
    $("#open-setup").on("click", () => $dialog.dialog("open"));
    for (const section of $dialog.find(".setupdlg-validate")) initValidatingSection($(section));
    initTabs($dialog);
    initDisplayChoices();
}
