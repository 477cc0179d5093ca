// On/off switches, and the buttons that edit code or move a part of the model to and from a file.

import { openCodeDialog } from "../codeeditor.js";
import { bindSwitch, buildFramed, followOwnValue } from "../frame.js";
import { loadSubtree, saveSubtree } from "../subtree.js";
import { defineWidget } from "../wsjquery-class.js";

const stateText = ($control, on) => $control.attr(on ? "data-text-on" : "data-text-off") || (on ? "On" : "Off");

function buildSwitch($control) {
    function buildCell($cell, send) {
        const $switch = $("<button type='button' class='switch' role='switch'>").appendTo($cell);
        const $text = $("<span class='tx-value'>").appendTo($cell);
        $switch.on("click", () => send($switch.attr("aria-checked") !== "true"));
        return (on) => {
            $switch.attr("aria-checked", String(on));
            $text.text(stateText($control, on));
        };
    }
    buildFramed($control, buildCell, { canWait: true });
}

function buildPresetBarSwitch($control) {
    const $button = $("<button type='button'>").appendTo($control);
    bindSwitch($button, $control, $control.attr("data-variable"), $control.attr("data-channel"));
    followOwnValue($control.channel_init().init_bypass(), (value) => {
        $button.text(stateText($control, $control.channel_get_from_value(value)));
    });
}

function buildBlocSwitch($button) {
    const title = $button.closest("ul").find(".tabs-spanbt").text().trim();
    $button.attr("aria-label", `${title} on`);
    bindSwitch($button, $button, $button.attr("data-variable"));
    followOwnValue($button, (on) => $button.closest(".tabs").toggleClass("bloc-bypassed", !on));
}

function buildLoadSave($button) {
    const { type, preset, presetName, presetExtension } = $button[0].dataset;
    const file = { name: presetName || preset, extension: presetExtension };
    $button.on("click", () => (type === "load" ? loadSubtree : saveSubtree)(preset, file));
}

defineWidget("button", {
    ".button-onoff": buildSwitch,
    ".presetbar-button-onoff": buildPresetBarSwitch,
    ".bloc-button-bypass": buildBlocSwitch,
    ".btloadsave": buildLoadSave,
    ".opendialog": ($button) => $button.text("Edit").on("click", () => openCodeDialog($button)),
});
