// Pop-up menus. One is open at a time, until a press beside it or the Escape key.

let closeOpenMenu;

/**
 * Shows `content` in a menu under the element `anchor`, or at the pointer when the opening `event` is given.
 * Returns the function that closes it.
 */
export function openMenu(anchor, content, { event, onClose } = {}) {
    closeOpenMenu?.();
    const $host = $(anchor).closest(".ui-dialog, body");
    const $menu = $("<div class='menu' role='menu' tabindex='-1'>").append(content).appendTo($host);
    $menu.position({ my: "left top+4", at: "left bottom", of: event ?? anchor, collision: "flipfit" });
    $menu[0].focus({ preventScroll: true });

    function close() {
        closeOpenMenu = undefined;
        $(document).off(".menu");
        $menu.remove();
        onClose?.();
    }
    $(document).on("pointerdown.menu", ({ target }) => {
        if (!$menu[0].contains(target)) close();
    });
    $menu.on("keydown", (keyEvent) => {
        if (keyEvent.key !== "Escape") return;
        keyEvent.stopPropagation();
        close();
        anchor.focus();
    });
    return (closeOpenMenu = close);
}
