// One numbered lamp for each element of an array of booleans.

import { asArray, channelTitle } from "../script.js";
import { defineWidget } from "../wsjquery-class.js";

function buildLamps($group) {
    const numberFirst = $group.attr("data-orientation") === "horizontal";
    let errors = [];

    function makeLamp(index) {
        const parts = [$("<span class='led'>"), $("<span>").text(index + 1)];
        const $lamp = $("<div class='led-item'>").append(numberFirst ? parts.reverse() : parts);
        return $lamp.tip(() => `${channelTitle($group.attr("data-title") ?? "", index)} ${errors[index] ?? ""}`);
    }

    $group.follow($group.attr("data-variable-error"), (texts) => (errors = asArray(texts)));
    $group.follow($group.attr("data-variable"), (value) => {
        const states = asArray(value);
        if ($group.children().length !== states.length) $group.empty().append(states.map((_, at) => makeLamp(at)));
        $group.find(".led").attr("data-value", (index) => String(states[index]));
    });
    $group.init_bypass({ passive: true });
}

defineWidget("led", { ".wsserverlink-led": buildLamps });
