// The test host's client library, served before the page's own scripts: the
// page's global IPC object over plain HTTP on the page's own origin.
// Commands are POST /ipc/<command>, host events come from one EventSource
// on /events, and the window calls go to the headless window stand-in
// (POST /ipc/__window/<op>).
(() => {
  'use strict';
  const origin = location.origin;

  async function invoke(command, args) {
    const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    let body;
    if (raw) {
      // Always an ArrayBuffer of exactly the bytes, never a Blob.
      const view = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      body = view.slice().buffer;
    } else {
      body = args === undefined ? '' : JSON.stringify(args);
    }
    let res;
    try {
      res = await fetch(`${origin}/ipc/${command}`, {
        method: 'POST',
        headers: { 'Content-Type': raw ? 'application/octet-stream' : 'application/json' },
        body,
      });
    } catch (e) {
      throw `IPC bağlantısı kurulamadı: ${e && e.message ? e.message : e}`;
    }
    const type = res.headers.get('Content-Type') || '';
    if (res.status === 200) {
      if (type.startsWith('application/octet-stream')) return res.arrayBuffer();
      const text = await res.text();
      return text ? JSON.parse(text) : null;
    }
    const text = await res.text();
    if (res.status === 400) {
      let message = text;
      try {
        message = JSON.parse(text);
      } catch {
        // the text as it came
      }
      throw typeof message === 'string' ? message : text;
    }
    throw `IPC yanıtı ${res.status}: ${text}`;
  }

  // One stream for every subscription; a listen resolves once the stream is
  // open, so an event sent after it resolves is not missed.
  let source = null;
  let opened = null;
  function stream() {
    if (!source) {
      source = new EventSource(`${origin}/events`);
      opened = new Promise((resolve) => {
        if (source.readyState === EventSource.OPEN) resolve();
        else source.addEventListener('open', () => resolve(), { once: true });
      });
    }
    return opened;
  }

  async function listen(event, handler) {
    await stream();
    const on = (e) => {
      let payload = null;
      try {
        payload = e.data === '' ? null : JSON.parse(e.data);
      } catch {
        payload = e.data;
      }
      handler(payload);
    };
    source.addEventListener(event, on);
    return () => source.removeEventListener(event, on);
  }

  const op = (name, args) => () => invoke(`__window/${name}`, args);
  const onEvent = (name) => (handler) => listen(`__window-${name}`, handler);

  const win = {
    label: 'main',
    show: () => Promise.reject('window.show izinli değil: pencereyi yalnız app_ready gösterir'),
    hide: op('hide'),
    close: op('close'),
    minimize: op('minimize'),
    maximize: op('maximize'),
    unmaximize: op('unmaximize'),
    toggleMaximize: op('toggle_maximize'),
    setFullscreen: (on) => invoke('__window/set_fullscreen', { on: !!on }),
    startDragging: op('start_dragging'),
    isMaximized: op('is_maximized'),
    isMinimized: op('is_minimized'),
    isFullscreen: op('is_fullscreen'),
    onResized(handler) {
      const fire = () => handler({ width: innerWidth, height: innerHeight });
      addEventListener('resize', fire);
      return Promise.resolve(() => removeEventListener('resize', fire));
    },
    onCloseRequested(handler) {
      return listen('__window-close-requested', () => {
        let prevented = false;
        handler({ preventDefault: () => (prevented = true) });
        if (!prevented) invoke('__window/destroy').catch(() => {});
      });
    },
    onDragDrop: onEvent('drag-drop'),
  };

  Object.defineProperty(globalThis, 'norvakHost', {
    value: Object.freeze({
      kind: 'devhost',
      schemeBase: origin,
      invoke,
      listen,
      window: Object.freeze(win),
    }),
    writable: false,
    configurable: false,
  });
})();
