// The user administration page. Passwords never leave the browser: its forms post codes made from them.

import { closeDialog, makeDialog, msgBoxOk, msgBoxOkCancel } from "../lib/control/txdialog.js";
import "../lib/control/txtabs.js";
import { keepSessionAlive } from "../lib/session.js";

/** The rights that bring others with them, strongest first. The server applies the same rule. */
const IMPLICATIONS = [
    { right: "savepreset", title: "Save preset", implied: ["viewpreset", "loadpreset", "writepreset"] },
    { right: "writepreset", title: "Write preset", implied: ["viewpreset", "loadpreset"] },
];

const { user: loggedUser, realm } = document.body.dataset;
const passwordCode = (user, password) => md5(`${user}:${realm}:${password}`);
const field = ($form, name) => $form.find(`input[name=${name}]`);
const heldRights = ($row) => [...$row.find("[data-right]")].map((cell) => cell.dataset.right);

function lockImpliedRights($form) {
    const active = IMPLICATIONS.find(({ right }) => field($form, right).prop("checked"));
    for (const right of IMPLICATIONS[0].implied) {
        const locked = active?.implied.includes(right) ?? false;
        const $box = field($form, right).prop("disabled", locked);
        if (locked) $box.prop("checked", true);
        $box.next("span").text(locked ? `(associated with "${active.title}")` : "");
    }
}

function initRightsBoxes($form) {
    $form.find(".rights-boxes").append($("#rights-boxes")[0].content.cloneNode(true));
    for (const { right, implied } of IMPLICATIONS) {
        field($form, right).on("change", ({ target }) => {
            for (const other of implied) field($form, other).prop("checked", target.checked);
            lockImpliedRights($form);
        });
    }
}

function initFormDialog($form, submitText) {
    initRightsBoxes($form);
    makeDialog($form, { buttons: { [submitText]: () => $form[0].requestSubmit(), Cancel: closeDialog } });
}

/** Opens a form with its visible fields empty, the hidden `values` set and the boxes of `rights` checked. */
function openForm($form, title, values = {}, rights = []) {
    $form[0].reset();
    for (const [name, value] of Object.entries(values)) field($form, name).val(value);
    for (const right of rights) field($form, right).prop("checked", true);
    lockImpliedRights($form);
    $form.dialog("option", "title", title).dialog("open");
}

/** Fills the form's codes before it is posted, or stops it when the two new passwords differ. */
function postCodes(event) {
    const $form = $(event.target);
    const typed = (kind) => $form.find(`input.${kind}`).val();
    if (typed("new") !== typed("again")) {
        event.preventDefault();
        msgBoxOk("Passwords do not match");
        return;
    }
    const user = typed("name") ?? field($form, "user").val();
    field($form, "user").val(user);
    field($form, "pwd_new").val(passwordCode(user, typed("new")));
    field($form, "pwd_old").val($form.find("input.old").is(":visible") ? passwordCode(user, typed("old")) : "");
}

function openPasswordForm(user, title) {
    $("#password-form input.old")
        .parent()
        .show_hide_ctrl(user === loggedUser);
    openForm($("#password-form"), `${title} [${user}]`, { user });
}

function openRightsForm(title, action, user, $row) {
    field($("#rights-form"), "selfpassword")
        .parent()
        .show_hide_ctrl(user !== "");
    openForm($("#rights-form"), title, { action, user }, heldRights($row));
}

/** Makes an action of `act`, which takes the name and the row of the selected user. */
const withSelectedUser = (act) => () => {
    const $row = $("#users-form tr.selected");
    return $row.length > 0 ? act($row.attr("data-user"), $row) : msgBoxOk("Select a user first");
};

function postDeletion($form, fieldName, user) {
    field($form, fieldName).val(user);
    $form[0].submit();
}

async function deleteUser(user) {
    if (!(await msgBoxOkCancel(`Are you sure you want to delete the user '${user}' ?`))) return;
    postDeletion($("#users-form"), "select_user", user);
}

async function deleteAdministrator(user) {
    const warning = [
        "Are you **REALLY** sure you want to remove the authentication from this product ?",
        ...[$("<br>"), $("<br>"), $("<b>").text("WARNING!"), $("<br>")],
        "Only the setup account who manage this product in low level will be allowed to set back rights management.",
    ];
    if (!(await msgBoxOkCancel(`Are you sure you want to delete the administator '${user}' ?`))) return;
    if (await msgBoxOkCancel(warning)) postDeletion($("#admin-form"), "select_user_admin", user);
}

const administrator = () => $("#admin-form tr[data-user]").attr("data-user");

const ACTIONS = {
    addUser: (button) => openForm($("#add-form"), button.textContent),
    changeOwnPassword: () => openPasswordForm(loggedUser, "Change my password"),
    changeAdminPassword: () => openPasswordForm(administrator(), "Change password for administrator"),
    changeUserPassword: withSelectedUser((user) => openPasswordForm(user, "Change password for user")),
    changeUserRights: withSelectedUser((user, $row) => {
        openRightsForm(`Change rights for user [${user}]`, "change_rights", user, $row);
    }),
    changeUnloggedRights: () => {
        openRightsForm("Change rights for unlogged user", "changerights_unlogged", "", $("#unlogged-form"));
    },
    deleteUser: withSelectedUser(deleteUser),
    deleteAdmin: () => deleteAdministrator(administrator()),
};

if ($("#password-form").length > 0) {
    initFormDialog($("#password-form").on("submit", postCodes), "Change the password");
    initFormDialog($("#add-form").on("submit", postCodes), "Add");
    initFormDialog($("#rights-form"), "Change");
    $("[data-action]").on("click", ({ currentTarget: button }) => ACTIONS[button.dataset.action](button));
    $("#users-form").on("click", "tbody tr", ({ currentTarget: row }) => {
        $(row).siblings().removeClass("selected").find("input").prop("checked", false);
        $(row).addClass("selected").find("input").prop("checked", true);
    });
}
$(document.body).init_wsjquery();
keepSessionAlive();
