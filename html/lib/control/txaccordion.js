// Collapsible sections: each header is followed by its content.

import { defineWidget } from "../wsjquery-class.js";

const OPEN_MS = 200;
const SLIDE_MS = 150;
const VIEW_MODE_KEY = "setup_viewmode";

const isMultiView = () => localStorage.getItem(VIEW_MODE_KEY) === "multi";
const isOpen = ($header) => $header.attr("aria-expanded") === "true";

function setOpen($header, open, milliseconds) {
    const $content = $header.attr("aria-expanded", String(open)).next().stop(true, true);
    if (milliseconds === 0) $content.toggle(open);
    else $content[open ? "slideDown" : "slideUp"](milliseconds);
}

function onActivate($headers, handler) {
    $headers.attr({ role: "button", tabindex: 0 }).on("click keydown", ({ type, key, target, currentTarget }) => {
        if (!$(target).is("button") && (type === "click" || key === "Enter")) handler($(currentTarget));
    });
}

function buildAccordion($accordion) {
    const $headers = $accordion.children(".wsjquery-accordion-header").addClass($accordion.attr("id"));
    $headers.each((_, header) => setOpen($(header), false, 0));
    onActivate($headers, ($header) => setOpen($header, !isOpen($header), OPEN_MS));
}

/** The sections of a setup page. One is open at a time, or each on its own: the user chooses for all pages at once. */
function buildSetupAccordion($accordion) {
    const $headers = $accordion.children("h3");
    const singleKey = `${$accordion.attr("id")}_active`;
    const multiKey = (header) => `${header.id || `${$accordion.attr("id")}_${$headers.index(header)}`}_active`;

    function showStored(milliseconds) {
        const chosen = $headers.eq(Number(localStorage.getItem(singleKey))).not("[hidden]");
        const single = chosen[0] ?? $headers.not("[hidden]")[0];
        const multi = isMultiView() && $headers.length > 1;
        for (const header of $headers) {
            setOpen(
                $(header),
                multi ? localStorage.getItem(multiKey(header)) !== "0" : header === single,
                milliseconds,
            );
        }
        $accordion.toggleClass("accordion-multi", multi);
    }

    onActivate($headers, ($header) => {
        if (isMultiView()) localStorage.setItem(multiKey($header[0]), isOpen($header) ? 0 : 1);
        else localStorage.setItem(singleKey, $headers.index($header));
        showStored(isMultiView() ? SLIDE_MS : OPEN_MS);
    });

    if ($headers.length > 1) {
        const title = "Show one section or several";
        $headers.append($("<button>", { type: "button", class: "accordion-mode", title, "aria-label": title }));
        $accordion.on("click", ".accordion-mode", () => {
            localStorage.setItem(VIEW_MODE_KEY, isMultiView() ? "single" : "multi");
            $(".setupaccordion").trigger("viewModeChange");
        });
    }
    $accordion.on("viewModeChange", () => showStored(0));
    $headers.mutationObserver({ attributeFilter: ["hidden"] }, () => showStored(0));
    showStored(0);
}

defineWidget("accordion", { ".wsjquery-accordion": buildAccordion, ".setupaccordion": buildSetupAccordion });
