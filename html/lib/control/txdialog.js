// Dialogs and message boxes. A message is text or a list of texts and elements: a text is never read as markup.

import { defineWidget } from "../wsjquery-class.js";

const WINDOW_MARGIN_PX = 24;
const MESSAGE_WIDTH_PX = 440;

/**
 * Makes the element a closed dialog, titled by its `data-title`. `buttons` maps texts to actions; the first of
 * several is the main one. Other options are jQuery UI's. The dialog never opens larger than the window.
 */
export function makeDialog($content, { buttons = {}, width = MESSAGE_WIDTH_PX, height, ...options } = {}) {
    $content.show_ctrl().dialog({
        title: $content.attr("data-title"),
        autoOpen: false,
        modal: true,
        resizable: false,
        minHeight: 0,
        closeText: "Close dialog",
        buttons: Object.entries(buttons).map(([text, click], index, all) => ({
            text,
            click,
            class: index === 0 && all.length > 1 ? "primary" : "",
        })),
        ...options,
    });
    return $content.on("dialogopen", () => {
        $content.dialog("option", {
            width: Math.min(width, 0.9 * innerWidth),
            height: height ? Math.min(height, innerHeight - 2 * WINDOW_MARGIN_PX) : "auto",
            position: { my: "center", at: "center", of: window },
        });
    });
}

/** The action of a button that only closes its dialog. */
export function closeDialog() {
    $(this).dialog("close");
}

/** Opens the dialog with the given id, as the generated pages ask with `data-setupdlg-id`. */
export function openSetupDialog(id) {
    const $content = $(document.getElementById(id));
    if (!$content.dialog("instance"))
        makeDialog($content, { width: 600, height: 600, buttons: { Close: closeDialog } });
    return $content.dialog("open");
}

/** Shows `message` with a button for each of the `choices`. Resolves with the choice, or nothing when dismissed. */
export function msgBox(message, choices) {
    const $content = $("<div class='message-box'>");
    $content[0].append(...[message].flat().map((part) => (part instanceof $ ? part[0] : part)));

    return new Promise((resolve) => {
        const choose = (choice) => () => {
            resolve(choice);
            $content.dialog("close");
        };
        const close = () => {
            resolve(undefined);
            $content.remove();
        };
        const buttons = Object.fromEntries(choices.map((choice) => [choice, choose(choice)]));
        makeDialog($content, { buttons, close, title: document.body.dataset.product }).dialog("open");
    });
}

export const msgBoxOk = (message) => msgBox(message, ["Ok"]);

export const msgBoxOkCancel = async (message) => (await msgBox(message, ["Ok", "Cancel"])) === "Ok";

/** Blocks the page with `message` until `work`, a promise, has settled. */
export async function updateBox(message, work) {
    const $content = $("<div class='message-box update-box'>").text(message);
    makeDialog($content, { closeOnEscape: false, classes: { "ui-dialog": "untitled" } }).dialog("open");
    try {
        return await work;
    } finally {
        $content.remove();
    }
}

defineWidget("dialog", {
    ".btsetupdlg": ($button) => {
        $button.attr("aria-label", "Setup").on("click", () => openSetupDialog($button.attr("data-setupdlg-id")));
    },
});
