// The page's only way to the host: the global IPC object that the host
// injects before this script (command call, event subscription, current
// window, and the origin of the scheme routes), taken once at load.
const host = globalThis.norvakHost;
const missing = () => Promise.reject('IPC nesnesi yok (norvakHost)');

export const invoke = host ? (command, args) => host.invoke(command, args) : missing;
export const listen = host ? (event, handler) => host.listen(event, handler) : missing;
export const appWin = host?.window ?? null;
export const hostKind = host?.kind ?? 'none';
// Where /wasm, /font/, /bgmodule/ and /page/ are fetched from.
export const schemeBase = host?.schemeBase || location.origin;
export const schemeUrl = (route) => new URL(route, schemeBase).href;

// Milliseconds since the page started loading.
export const sinceStart = () => Math.round(performance.now());

// One trace line to the host; never awaited, never failing. Each line is
// sent after the one before it has been answered: separate requests would
// reach the log in whatever order the transport finishes them.
let traceTail = Promise.resolve();
export function trc(msg) {
  const line = String(msg);
  traceTail = traceTail.then(() => {
    try {
      return invoke('js_log', { msg: line }).catch(() => {});
    } catch {
      return undefined; // tracing never breaks its caller
    }
  });
}
