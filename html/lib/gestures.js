// Dragging, the wheel and the arrow keys, alike for mouse, pen and touch; and the bubble that goes with them.

const DRAG_THRESHOLD_PX = 3;
const WHEEL_STEP_PX = 40; // a touch pad sends many small movements where a wheel sends one notch
const ARROW_DIRECTIONS = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 };

/**
 * Calls `start` when the element is pressed, `move` with the pixels {dx, dy} travelled since, and `end` with whether
 * the pointer has travelled at all.
 */
export function onDrag($element, { start, move, end }) {
    let origin;
    let moved;
    $element.addClass("acceptlockfocus").on({
        pointerdown(event) {
            if (event.button !== 0) return;
            origin = event;
            moved = false;
            $element.lockFocus(event);
            start?.();
        },
        pointermove(event) {
            if (!$element.hasLockFocus()) return;
            const travel = { dx: event.clientX - origin.clientX, dy: event.clientY - origin.clientY };
            moved ||= Math.hypot(travel.dx, travel.dy) >= DRAG_THRESHOLD_PX;
            if (moved) move(travel);
        },
        lostpointercapture(event) {
            $element.unlockFocus(event);
            hideBubble();
            end?.(moved);
        },
    });
}

/** Calls `step` with 1 for each notch of the wheel up and with -1 for each notch down. */
export function onWheel($element, step) {
    let travel = 0;
    function turn(event) {
        event.preventDefault();
        travel += event.deltaMode === WheelEvent.DOM_DELTA_PIXEL ? event.deltaY : event.deltaY * WHEEL_STEP_PX;
        if (Math.abs(travel) < WHEEL_STEP_PX) return;
        step(-Math.sign(travel));
        travel = 0;
    }
    $element[0].addEventListener("wheel", turn, { passive: false });
}

/** Calls `step` with 1 for the keys up and right and with -1 for down and left. */
export function onArrowKeys($element, step) {
    $element.on("keydown", (event) => {
        if (!(event.key in ARROW_DIRECTIONS)) return;
        event.preventDefault();
        step(ARROW_DIRECTIONS[event.key]);
    });
}

/** Shows `text` in the page's one bubble, above the point (x, y) of the window. */
export function showBubble(text, x, y) {
    const $bubble = $(".bubble").length ? $(".bubble") : $("<div class='bubble' role='tooltip'>").appendTo("body");
    const halfWidth = $bubble.text(text).outerWidth() / 2;
    $bubble.css({ left: Math.min(Math.max(x, halfWidth), innerWidth - halfWidth), top: y });
}

export function showBubbleOver($element, text) {
    const { left, width, top } = $element[0].getBoundingClientRect();
    showBubble(text, left + width / 2, top);
}

export function hideBubble() {
    $(".bubble").remove();
}
