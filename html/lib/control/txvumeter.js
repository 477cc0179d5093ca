// Level meters, double meters and text meters. Values are stored as they come and drawn once for each answer.

import { BarGraph } from "../bargraph.js";
import { Surface } from "../canvas.js";
import { Scale } from "../scale.js";
import { asArray, describe, splitList, valueText, withUnit } from "../script.js";
import { defineWidget } from "../wsjquery-class.js";

/** The series of a bar graph and the attributes that name their variables. */
const SERIES = { bar: "variable", peak: "variable-peak", mean: "variable-vu", gate: "variable-gate" };

const capitalised = (text) => text.charAt(0).toUpperCase() + text.slice(1);

/** Reads the attributes of a single meter, or of the left (0) or right (1) `side` of a double one. */
function attributesOf($meter, side) {
    const text = (name) =>
        (side === undefined ? $meter.attr(`data-${name}`) : $meter.listAttr(name)[side]) || undefined;
    const number = (name, fallback) => (text(name) === undefined ? fallback : Number(text(name)));
    return { text, number };
}

function makeGraph($meter, side) {
    const { text, number } = attributesOf($meter, side);
    const inDiagram = $meter.hasClass("diagram-bt-vuvert");
    const graph = new BarGraph({
        scale: new Scale({ min: number("min", 0), max: number("max", 1) }),
        minorStep: number("value-stepminor"),
        majorStep: number("value-stepmajor"),
        precision: number("value-precision", 0.1),
        warnFrom: number("value-warnth", Infinity),
        textMin: text("text-min"),
        type: $meter.attr("data-start") === "Zero" ? "gain" : (text("type") ?? "input"),
        inverted: ["1", "true"].includes(text("invert")),
        vertical: $meter.attr("data-orientation") === "vertical",
        labels: $meter.attr("data-nochndim") ? [] : splitList($meter.attr("data-channels") || $meter.attr("data-dims")),
        withValues: !$meter.attr("data-novalue") && !inDiagram,
        roomy: $meter.hasClass("tx-vumeter-extended"),
        miniature: inDiagram,
    });
    for (const [series, attribute] of Object.entries(SERIES)) {
        $meter.follow(text(attribute), (value) => (graph.values[series] = asArray(value)));
    }
    $meter.follow(text("variable-select"), (index) => (graph.selected = index));
    return graph;
}

/** Draws the `graphs` over one another in a new pane of the meter, which is as thick as their bars need. */
function addPane($meter, graphs, caption) {
    if (caption) $meter.append($("<span class='meter-caption'>").text(caption));
    const $pane = $("<div class='meter-pane'>").appendTo($meter);
    const surface = new Surface($pane, () => graphs.forEach((graph, layer) => graph.draw(surface, layer > 0)));

    let thickness;
    function fit() {
        if (thickness === graphs[0].thickness) return;
        thickness = graphs[0].thickness;
        $pane.css(graphs[0].vertical ? "width" : "height", thickness);
    }
    $meter.on("setValue", fit).on("refresh", () => surface.draw());
    fit();
}

function prepareMeter($meter) {
    $meter.addClass("wsserverlink-vu");
    $meter.follow($meter.attr("data-variable-enable"), (on) => $meter.toggleClass("meter-off", !on));
    $meter.follow($meter.attr("data-variable-error"), (on) => $meter.toggleClass("meter-error", on === true));
    return $meter;
}

function buildDoubleMeter($meter) {
    const names = prepareMeter($meter).listAttr("variable");
    const sides = [0, 1].filter((side) => names[side]);
    if ($meter.hasClass("tx-vumeter-over")) {
        addPane(
            $meter,
            sides.map((side) => makeGraph($meter, side)),
        );
        return;
    }
    for (const side of sides) {
        const title = describe(names[side].replace(/\.pk$/, "")).title ?? "";
        addPane($meter, [makeGraph($meter, side)], capitalised(title));
    }
}

/** Text is cheap to show, so it does not wait for "refresh". */
function buildTextMeter($meter) {
    const name = $meter.attr("data-variable");
    const unit = $meter.attr("data-unit") ?? describe(name).unit;
    const widest = $meter.attr("data-maxval");
    if (widest) $meter.css("min-width", $meter.textWidth(widest));

    $meter.channel_init($meter.attr("data-channels")).follow(name, (whole) => {
        const value = $meter.channel_get_from_value(whole);
        const text = withUnit(valueText(name, value, $meter.numberAttr("value-precision")), unit);
        if ($meter.is("textarea")) $meter.val(text);
        else $meter.text(text);
    });
    $meter.follow($meter.attr("data-variable-error"), (on) => $meter.toggleClass("meter-error", on === true));
}

defineWidget("vumeter", {
    ".wsserverlink-vumeter": ($meter) => addPane(prepareMeter($meter), [makeGraph($meter)]),
    ".wsserverlink-vumeter-dbl": buildDoubleMeter,
    ".wsserverlink-vumetertext": buildTextMeter,
    ".wsserverlink-vumeter-bypass, .wsserverlink-vumeter-group-titlebypass": ($element) => {
        $element.init_bypass({ passive: true });
    },
});
