// The main page: the control surface.

import "../lib/control/txaccordion.js";
import { changeUploadFile, getUploadFile } from "../lib/control/txbase.js";
import "../lib/control/txbutton.js";
import "../lib/control/txcombo.js";
import { closeDialog, makeDialog } from "../lib/control/txdialog.js";
import "../lib/control/txfreqedit.js";
import "../lib/control/txhistory.js";
import "../lib/control/txiconstate.js";
import "../lib/control/txled.js";
import "../lib/control/txparameq.js";
import "../lib/control/txslider.js";
import "../lib/control/txtabs.js";
import "../lib/control/txtext.js";
import "../lib/control/txvumeter.js";
import { fetchFragment, includeHTML } from "../lib/includehtml.js";
import { FILE_NAME_FORBIDDEN } from "../lib/script.js";
import { connect, keepSessionAlive } from "../lib/session.js";
import { showSettingsBloc, showSettingsTab, work_include_done } from "../work.js";
import { advertise_include_done } from "./advertise.js";
import { initPresetDialog } from "./preset.js";
import { runPresetWizard } from "./presetwizard.js";
import { setup_include_done } from "./setup.js";
import { initErrorBlinking, initStatusDisplays } from "./status.js";
import { tablecontextmenu_include_done } from "./tablecontextmenu.js";
import { undoredo_include_done } from "./undoredo.js";

const SCROLL_KEYS = ["PageUp", "PageDown", "ArrowUp", "ArrowDown"];

const $page = $(document.body);
const pageHas = (flag) => $page.is(`[data-${flag}]`);

/** Shows or hides the meter panel; without an argument, changes over. */
function showVU(shown = $("#vumeters").prop("hidden")) {
    $("#vumeters").show_hide_ctrl(shown);
    $("#show-meters")
        .text(shown ? "" : "Meters")
        .attr({ "aria-pressed": String(shown), title: shown ? "Hide the meters" : null });
    localStorage.setItem("vumeters", shown);
}

function initProcessorName() {
    const processTitle = document.title;
    const $name = $("#processorname");
    if (document.variabledescr) $name.prop("placeholder", WEB_PROCESS_DEFAULT_NAME);
    $name.follow("processorname", (name) => (document.title = name || processTitle));
    $name.on("beforeinput", (event) => {
        if (event.originalEvent.data?.match(FILE_NAME_FORBIDDEN)) event.preventDefault();
    });
}

function applyRights() {
    if (!pageHas("may-write")) $(".accesswritepreset").disableFor("access-denied", true);
    if (!pageHas("may-write") && !pageHas("may-load")) $(".accessloadpreset").disableFor("access-denied", true);
    if (!pageHas("use-presets")) return;
    if (!pageHas("may-write")) $(".btloadsave[data-type=load]").remove();
    if (!pageHas("may-view")) $(".btloadsave[data-type=save]").remove();
}

/** A page that scrolled under the wheel would bring a knob under it, and change the sound on air. */
function blockScrolling() {
    const scrollsItself = (target) => target.closest(".diagram, .ui-dialog, .menu, textarea, .code-editor");
    const blockWheel = (event) => event.ctrlKey || scrollsItself(event.target) || event.preventDefault();
    document.addEventListener("wheel", blockWheel, { passive: false });
    $(document).on("keydown", (event) => {
        const allowed = scrollsItself(event.target) || $(event.target).is("select") || $(".diagram:hover").length > 0;
        if (SCROLL_KEYS.includes(event.key) && !allowed) event.preventDefault();
    });
}

/** The diagram sticks below the header, whose height changes with the window and the meter panel. */
function publishHeaderHeight() {
    const $header = $(".header");
    $page.resizeObserverElements($header, () => $page.css("--header-height", `${$header.outerHeight()}px`));
}

async function offerMeterPanel() {
    const panel = await fetchFragment("generated/vumeterspanel");
    if (panel?.trim()) $("#vu-panel").removeClass("devmode");
}

// What the generated pages call from their attributes.
Object.assign(window, { showSettingsTab, showSettingsBloc, showVU, getUploadFile, changeUploadFile });

await includeHTML({
    work_include_done,
    tablecontextmenu_include_done,
    setup_include_done,
    undoredo_include_done,
    advertise_include_done,
});
if (pageHas("use-presets")) {
    initPresetDialog();
    initStatusDisplays();
    $page.one("onlogin", () => runPresetWizard($page.data("options")));
}
$page.init_wsjquery();
initErrorBlinking();
initProcessorName();
applyRights();

const $about = makeDialog($("#aboutdlg"), { buttons: { Close: closeDialog } });
$("#open-about").on("click", () => $about.dialog("open"));
$("#show-meters").on("click", () => showVU());
showVU(localStorage.getItem("vumeters") !== "false");
publishHeaderHeight();
if (navigator.maxTouchPoints === 0) blockScrolling();
if (pageHas("dev-mode")) offerMeterPanel();

connect({ checkSession: true });
keepSessionAlive();
