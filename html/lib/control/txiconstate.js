// A state as an icon: the value goes into `data-value`, from which the style sheets choose the picture.

import { describe, valueText } from "../script.js";
import { defineWidget } from "../wsjquery-class.js";

function buildIcon($icon) {
    const name = $icon.addClass("wsserverlink-vu").attr("data-variable");
    const isBoolean = $icon.attr("data-template") === "boolean";
    $icon.follow(name, (value) => {
        $icon.attr("data-value", String(isBoolean ? Boolean(value) : value));
        $icon.attr("title", `${describe(name).title ?? name}: ${valueText(name, value)}`);
    });
}

defineWidget("iconstate", { ".wsserverlink-iconstate": buildIcon });
