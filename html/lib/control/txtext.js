// Entry fields for text, numbers, IP addresses and code.

import { makeCodeEditor } from "../codeeditor.js";
import { EditedValue } from "../frame.js";
import { clamp, formatNumber } from "../scale.js";
import { describe } from "../script.js";
import { defineWidget } from "../wsjquery-class.js";

const ADDRESS_FIELDS = 4;
const FIELD_PADDING_PX = 20;

/** A field sends its value when the user presses Enter or leaves it. Escape takes the edit back. */
class TextField {
    #field;
    #edited;
    #value;
    #typing = false; // while true, what arrives from the instance leaves the text alone

    constructor($field) {
        this.#field = $field.channel_init().init_bypass();
        this.#edited = new EditedValue($field, (whole) => this.#show(whole), { canWait: true, alwaysApply: true });

        const widest = $field.attr("data-maxval");
        if (widest) $field.css("width", $field.textWidth(widest) + FIELD_PADDING_PX);
        $field.attr({ "aria-label": $field.attr("data-title"), placeholder: $field.attr("data-default") });
        $field.attr({ autocomplete: "off", spellcheck: "false" });
        for (const limit of ["min", "max"]) {
            $field.follow($field.attr(`data-variable-${limit}`), (value) => $field.attr(`data-${limit}`, value));
        }

        // What a password field holds is only a mark that there is a password: typing must replace it.
        $field.filter("[type=password]").on("focus", () => $field[0].select());
        $field.on({
            input: () => {
                this.#typing = true;
                if (this.#edited.waits) this.#commit();
            },
            blur: () => this.#finish(true),
            cancelEdit: () => this.#finish(false),
            keydown: (event) => {
                if (event.key === "Enter" && $field.is("input")) this.#finish(true);
                if (event.key !== "Escape" || !this.#typing) return;
                event.stopPropagation();
                this.#finish(false);
            },
        });
    }

    #show(whole) {
        this.#value = this.#field.channel_get_from_value(whole);
        if (this.#typing) return;
        const precision = this.#field.numberAttr("value-precision");
        const rounded = typeof this.#value === "number" && precision !== undefined;
        const text = rounded ? formatNumber(this.#value, precision) : this.#value;
        this.#field.val(`${text}${this.#field.attr("data-suffixe") ?? ""}`);
    }

    /** What the user typed, in the type of the variable; undefined when it is no valid value. */
    #typedValue() {
        const $field = this.#field;
        const suffix = $field.attr("data-suffixe");
        const typed = suffix && $field.val().endsWith(suffix) ? $field.val().slice(0, -suffix.length) : $field.val();
        const text = typed || ($field.attr("data-default") ?? "");
        if (typeof this.#value !== "number") {
            return new RegExp(describe($field.attr("data-variable")).regexp ?? "").test(text) ? text : undefined;
        }
        const number = Number.parseFloat(text);
        if (Number.isNaN(number)) return undefined;
        return clamp(number, $field.numberAttr("min", -Infinity), $field.numberAttr("max", Infinity));
    }

    #commit() {
        const value = this.#typedValue();
        if (value !== undefined) this.#edited.set(this.#field.channel_set_value(value));
    }

    #finish(keepEdit) {
        const wasTyping = this.#typing;
        this.#typing = false;
        if (wasTyping && keepEdit) this.#commit();
        if (!keepEdit) this.#field.triggerHandler("revertLocal");
        this.#edited.show();
    }
}

/** A half-typed address must never go out, so this entry sends only through the "Apply" of its section. */
function buildAddressEntry($entry) {
    const fields = Array.from({ length: ADDRESS_FIELDS }, (_, index) =>
        $("<input type='text' inputmode='numeric' maxlength='3'>").attr("aria-label", `Field ${index + 1}`),
    );
    fields.forEach(($field, index) => $entry.append(index > 0 ? "." : "", $field));

    function show(whole) {
        const parts = String($entry.channel_get_from_value(whole)).split(".");
        fields.forEach(($field, index) => $field.val(parts[index] ?? ""));
    }
    const edited = new EditedValue($entry.channel_init().init_bypass(), show, { canWait: true, alwaysApply: true });

    fields.forEach(($field, index) => {
        $field.on("keydown", (event) => {
            if (event.key !== ".") return;
            event.preventDefault();
            fields[index + 1]?.trigger("focus").trigger("select");
        });
        $field.on("input", () => {
            $field.val($field.val().replace(/\D/g, ""));
            if (edited.waits) edited.set($entry.channel_set_value(fields.map(($part) => $part.val()).join(".")));
        });
    });
}

/** The code is sent when the user leaves the editor. */
async function buildCodeEntry($entry) {
    const editor = await makeCodeEditor($entry.channel_init(), $entry.attr("data-language"));
    const edited = new EditedValue($entry, (whole) => editor.updateCode($entry.channel_get_from_value(whole)));
    $entry.on("focusout", () => edited.set($entry.channel_set_value(editor.toString())));
}

defineWidget("text", {
    ".wsserverlink-text": ($field) => new TextField($field),
    ".ipaddressentry": buildAddressEntry,
    ".wsserverlink-codeedit": buildCodeEntry,
});
