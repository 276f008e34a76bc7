// Everything that makes the mounted engine document editable, installed
// once the page view exists: the overlay layer, the command dispatcher,
// zoom and view members, the rulers, the mouse, the engine key listener and
// the signature members.
import { ins } from './bridge.js';
import { installCmd } from './dispatch.js';
import { installEngineKeys } from './keys.js';
import { installMouse } from './mouse.js';
import { installOverlays } from './overlays.js';
import { installRuler } from './ruler.js';
import { installSignature } from './signature.js';
import { W } from './state.js';
import { setStatus } from './status.js';
import { installZoom } from './zoom.js';

export function installEditing(view) {
  W.setSt = setStatus;
  installOverlays();
  installCmd(view, ins);
  installZoom(view);
  installRuler(view);
  installMouse(view);
  installEngineKeys();
  installSignature();
}
