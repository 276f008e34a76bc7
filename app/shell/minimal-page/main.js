// The page norvak-app carries until the front end takes its place: it asks
// for its layout and start-up parameters, shows them, and reports ready.
const host = globalThis.norvakHost;
const $ = (id) => document.getElementById(id);

function note(text) {
  const line = document.createElement('div');
  line.textContent = text;
  $('events').append(line);
}

async function boot() {
  await host.invoke('app_layout');
  const info = await host.invoke('startup_info');
  if (!info.empty) {
    const file = await host.invoke('startup_file');
    $('file').textContent = file ?? '';
  }
  await host.listen('open-file', (path) => {
    $('file').textContent = path;
  });
  await host.listen('nr-spawn-failed', (text) => note(text));
  await host.window.onDragDrop((e) => {
    if (e.type === 'drop') note(e.paths.join('\n'));
  });
  $('drag').addEventListener('mousedown', (e) => {
    if (e.button === 0 && e.target === $('drag')) host.window.startDragging();
  });
  $('drag').addEventListener('dblclick', () => host.window.toggleMaximize());
  $('min').onclick = () => host.window.minimize();
  $('max').onclick = () => host.window.toggleMaximize();
  $('close').onclick = () => host.window.close();
  // A hidden window's page gets no animation frames: ready once the content
  // is in the document.
  setTimeout(() => host.invoke('app_ready'), 0);
}

boot().catch((error) => {
  note(String(error));
  host.invoke('app_ready');
});
