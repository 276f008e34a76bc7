// Everything that makes the mounted engine document editable, installed
// once the page view exists: the overlay layer, the command dispatcher,
// zoom and view members, the rulers, the mouse, the engine key listener,
// the signature members and the search. main.js joins it to the bridge's start, which sits
// below all of these and may not import them.
import { ins } from '../core/bridge.js';
import { installCmd } from '../core/dispatch.js';
import { installEngineKeys } from '../input/keys.js';
import { installMouse } from '../input/mouse.js';
import { installOverlays } from '../view/overlays.js';
import { installRuler } from '../view/ruler.js';
import { installSignature } from '../dialogs/signature.js';
import { installSearch } from '../dialogs/find.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { installZoom } from '../view/zoom.js';

export function installEditing(view) {
  W.setSt = setStatus;
  installOverlays();
  installCmd(view, ins);
  installZoom(view);
  installRuler(view);
  installMouse(view);
  installEngineKeys();
  installSignature();
  installSearch();
}
