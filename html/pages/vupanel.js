// The meter panel: the meters that the description offers to those who design the sound.

import "../lib/control/txbase.js";
import "../lib/control/txtabs.js";
import "../lib/control/txvumeter.js";
import { includeHTML } from "../lib/includehtml.js";
import { connect } from "../lib/session.js";
import { initPresetDialog } from "./preset.js";

await includeHTML();
initPresetDialog();
$(document.body).init_wsjquery();
connect();
