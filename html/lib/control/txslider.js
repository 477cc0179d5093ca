// Rotary sliders: one knob for each channel of a variable, and one that moves them all.

import { buildFramed } from "../frame.js";
import { onArrowKeys, onDrag, onWheel, showBubbleOver } from "../gestures.js";
import { formatNumber, Scale } from "../scale.js";
import { withUnit } from "../script.js";
import { defineWidget } from "../wsjquery-class.js";

const DRAG_RANGE_PX = 200; // the travel from the minimum to the maximum

const bubbleWanted = () => (localStorage.getItem("slidershowbubble") ?? "yes") === "yes";

class Slider {
    constructor($control) {
        this.$control = $control;
        this.unit = $control.attr("data-unit");
        this.precision = $control.numberAttr("value-precision", 0.1);
        this.#readScale();

        const withAll = $control.attr("data-noall") === undefined;
        const showAgain = buildFramed($control, ($cell, send) => this.#buildKnob($cell, send), { withAll });
        $control.on("updateAttr", () => {
            this.#readScale();
            showAgain();
        });
        for (const limit of ["min", "max"]) {
            $control.follow($control.attr(`data-variable-${limit}`), (value) => {
                $control.attr(`data-${limit}`, value).triggerHandler("updateAttr");
            });
        }
    }

    #readScale() {
        const { $control } = this;
        this.scale = new Scale({
            min: $control.numberAttr("min", 0),
            max: $control.numberAttr("max", 1),
            step: $control.numberAttr("step", 1),
            log: $control.attr("data-logscale") === "true",
        });
    }

    /** A range around zero is lit from zero, any other from its minimum. */
    #origin() {
        const { min, max } = this.scale;
        return min < 0 && max > 0 ? this.scale.positionOf(0) : 0;
    }

    #buildKnob($cell, send) {
        const $knob = $("<div class='knob' role='slider' tabindex='0'>").prependTo($cell);
        const $number = $("<span class='tx-number'>");
        $("<span class='tx-value'>").append($number, $("<span class='tx-unit'>").text(this.unit)).appendTo($cell);

        let value;
        let startPosition;
        const set = (next) => send(next, this.scale);
        onDrag($knob, {
            start: () => (startPosition = this.scale.positionOf(value)),
            move: ({ dx, dy }) => {
                set(this.scale.snapTo(startPosition + (dx - dy) / DRAG_RANGE_PX));
                if (bubbleWanted()) showBubbleOver($knob, $knob.attr("aria-valuetext"));
            },
        });
        onWheel($cell, (direction) => set(this.scale.wheeled(value, direction)));
        onArrowKeys($knob, (direction) => set(this.scale.align(value + direction * this.scale.step)));

        return (received) => {
            value = received;
            const text = formatNumber(value, this.precision);
            $number.text(text);
            $knob.css({ "--position": this.scale.positionOf(value), "--origin": this.#origin() });
            $knob.attr({
                "aria-valuemin": this.scale.min,
                "aria-valuemax": this.scale.max,
                "aria-valuenow": text,
                "aria-valuetext": withUnit(text, this.unit),
            });
        };
    }
}

defineWidget("slider", { ".wsserverlink-slider": ($control) => new Slider($control) });
