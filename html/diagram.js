// The block diagram above the work area: the signal's path, with a small meter or curve in each block.

function buildTextMeter($box) {
    const { title, variable, valuePrecision, variableError } = $box[0].dataset;
    const $title = title ? $("<span class='diagram-metertext-title'>").text(`${title}:`) : $();
    const $meter = $("<span class='wsserverlink-vumetertext'>");
    $box.append($title, $meter.attr({ "data-variable": variable, "data-value-precision": valuePrecision }));

    const state = { failed: false, bypassed: false };
    function update(change) {
        Object.assign(state, change);
        $meter.toggleClass("diagram-metertext-title-error", state.failed && !state.bypassed);
        $title.add($meter).toggleClass("diagram-metertext-title-bypass", state.bypassed);
    }
    $box.follow(variableError, (failed) => update({ failed: failed === true }));
    $box.on("setBypass", (_, { own, block }) => update({ bypassed: own || block })).init_bypass({ passive: true });
}

$.fn.init_diagram = function () {
    for (const label of this.find(".diagram-bt-label[data-bypassvar]")) {
        $(label).on("setBypass", (_, { own, block }) => $(label).toggleClass("diagram-bt-label-bypass", own || block));
        $(label).init_bypass({ passive: true });
    }
    for (const box of this.find(".diagram-metertext-div")) buildTextMeter($(box));
    return this;
};
