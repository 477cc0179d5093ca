// The editor for variables that hold code. Its libraries are fetched only by a page that shows one.

import { closeDialog, makeDialog } from "./control/txdialog.js";
import { asArray } from "./script.js";

/** Makes the element an editor with the highlighting of `language`; resolves with the editor. */
export async function makeCodeEditor($host, language) {
    window.Prism ??= { manual: true };
    await import("../vendor/prism-core.min.js");
    await import("../vendor/prism-lua.min.js");
    const { CodeJar } = await import("../vendor/codejar.js");

    const $code = $("<div>", { class: `code-editor language-${language?.toLowerCase() || "none"}` }).appendTo($host);
    return CodeJar($code[0], (element) => Prism.highlightElement(element), { tab: "    " });
}

/** The menu of ready-made code that the instance offers; choosing one asks the instance to use it. */
function followCodeList($button, $list) {
    const { codelist, showcodelist, setcodevar } = $button[0].dataset;
    $list.show_hide_ctrl(Boolean(codelist) && !showcodelist);
    $button.follow(showcodelist, (shown) => $list.show_hide_ctrl(shown));
    $button.follow(codelist, (names) => $list.empty().append(asArray(names).map((name) => new Option(name))));
    $button.follow(setcodevar, (name) => $list.val(name));
    if (setcodevar) $list.on("change", () => $button.sendValue(setcodevar, $list.val()));
}

async function makeCodeDialog($button) {
    const { title, variable, language, codeerror } = $button[0].dataset;
    const $list = $("<select aria-label='Code'>");
    const $content = $("<div class='code-dialog'>").append($list);
    const editor = await makeCodeEditor($content, language);
    const $error = $("<p class='code-error'>").appendTo($content);

    let received = "";
    $button.channel_init().follow(variable, (value) => {
        received = $button.channel_get_from_value(value);
        editor.updateCode(received);
    });
    $button.follow(codeerror, (text) => $error.text(text));
    followCodeList($button, $list);

    const apply = () => $button.sendValue(variable, $button.channel_set_value(editor.toString()));
    const open = () => editor.updateCode(received);
    return makeDialog($content, {
        title,
        width: 760,
        height: 560,
        open,
        buttons: { Apply: apply, Close: closeDialog },
    });
}

/** Opens the editor for the code variable of `$button`. */
export async function openCodeDialog($button) {
    if (!$button.data("dialog")) $button.data("dialog", makeCodeDialog($button));
    (await $button.data("dialog")).dialog("open");
}
