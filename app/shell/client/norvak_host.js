// The client library norvak-app injects into every page load before the
// page's own scripts: the global IPC object, its only way to the host.
// Commands and window calls are POST requests on the application origin
// (always a string or an ArrayBuffer body: a Blob body crashes WebKit's
// scheme handler); host events arrive as calls of norvakHost.__deliver,
// which the host evaluates in the page.
(() => {
  'use strict';
  if (globalThis.norvakHost) return;

  const ipcBase = 'norvak-app://localhost/ipc/';
  const listeners = new Map(); // event name -> Set of handlers

  async function post(path, body, type) {
    const response = await fetch(ipcBase + path, {
      method: 'POST',
      headers: { 'Content-Type': type },
      body,
    });
    const kind = response.headers.get('Content-Type') || '';
    if (response.status === 200) {
      if (kind.startsWith('application/octet-stream')) return response.arrayBuffer();
      const text = await response.text();
      return text === '' ? null : JSON.parse(text);
    }
    const text = await response.text();
    let error = text;
    try {
      error = JSON.parse(text);
    } catch {
      // not JSON: the text itself
    }
    throw typeof error === 'string' ? error : String(error);
  }

  function invoke(command, args) {
    if (args instanceof ArrayBuffer) {
      return post(encodeURIComponent(command), args, 'application/octet-stream');
    }
    if (ArrayBuffer.isView(args)) {
      const bytes = args.buffer.slice(args.byteOffset, args.byteOffset + args.byteLength);
      return post(encodeURIComponent(command), bytes, 'application/octet-stream');
    }
    return post(encodeURIComponent(command), JSON.stringify(args ?? {}), 'application/json');
  }

  function subscribe(event, handler) {
    let set = listeners.get(event);
    if (!set) {
      set = new Set();
      listeners.set(event, set);
    }
    const entry = (payload) => handler(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  function listen(event, handler) {
    return Promise.resolve(subscribe(event, handler));
  }

  function deliver(event, payloadText) {
    const set = listeners.get(event);
    if (!set) return;
    let payload = null;
    try {
      payload = JSON.parse(payloadText);
    } catch {
      return;
    }
    for (const handler of [...set]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  const windowCall = (op, args) =>
    post('__window/' + op, JSON.stringify(args ?? {}), 'application/json');
  const windowAct = (op, args) => windowCall(op, args).then(() => undefined);

  // Close requests: while the page has handlers, the host asks them first
  // and closes only when none of them prevented it.
  const closeHandlers = new Set();
  subscribe('__window/close-requested', async () => {
    let prevented = false;
    const event = {
      preventDefault() {
        prevented = true;
      },
    };
    for (const handler of [...closeHandlers]) {
      try {
        await handler(event);
      } catch (error) {
        console.error(error);
      }
    }
    if (!prevented) await windowAct('destroy');
  });

  const currentWindow = {
    label: 'main',
    show: () => windowAct('show'),
    hide: () => windowAct('hide'),
    close: () => windowAct('close'),
    minimize: () => windowAct('minimize'),
    maximize: () => windowAct('maximize'),
    unmaximize: () => windowAct('unmaximize'),
    toggleMaximize: () => windowAct('toggle_maximize'),
    setFullscreen: (on) => windowAct('set_fullscreen', { on: !!on }),
    startDragging: () => windowAct('start_dragging'),
    isMaximized: () => windowCall('is_maximized'),
    isMinimized: () => windowCall('is_minimized'),
    isFullscreen: () => windowCall('is_fullscreen'),
    onResized: (handler) => listen('__window/resized', handler),
    onCloseRequested(handler) {
      closeHandlers.add(handler);
      return windowAct('intercept_close', { on: true }).then(() => () => {
        closeHandlers.delete(handler);
        if (closeHandlers.size === 0) windowAct('intercept_close', { on: false }).catch(() => {});
      });
    },
    onDragDrop: (handler) => listen('__window/drag-drop', handler),
  };

  Object.defineProperty(globalThis, 'norvakHost', {
    value: Object.freeze({
      kind: 'webkit',
      // The routes (/wasm, /font/, ...) answer on the application origin.
      schemeBase: 'norvak-app://localhost',
      invoke,
      listen,
      window: Object.freeze(currentWindow),
      __deliver: deliver,
    }),
    writable: false,
    configurable: false,
  });
})();
