// The login page.

import { msgBoxOk } from "../lib/control/txdialog.js";

$("#insecure").show_hide_ctrl(location.protocol !== "https:");
for (const flash of $(".flash[data-name=error]")) await msgBoxOk(flash.textContent);
