// The electronic signature of the open file as the page shows it: the
// status check of the saved file, the badge and the halo around the pages,
// the details dialog, the one-time edit warning, the sign dialog (card
// detection, PIN, signing on the host) and removal. The host does all card
// work and file rewriting; the page sends the saved path and shows what
// comes back. Outside text (certificate names, serials, host errors) goes
// into the page as text only.
import { view } from '../core/bridge.js';
import { askConfirm, attachMenuKeys, errorBox, infoBox } from './boxes.js';
import { invoke, trc } from '../core/host.js';
import {
  cardLabel,
  DEFAULT_DLL,
  EDITED_ERROR,
  frameCss,
  frameKey,
  frameMinPt,
  preselectedCard,
  sigFrameSvg,
  signerHeading,
  signerList,
  signerRows,
  slotOf,
  UNSIGNED,
} from './sigrules.js';
import { el, W } from '../core/state.js';
import { setStatus } from '../core/status.js';

export { UNSIGNED };

const OK = '#1aa3a3';
const BAD = '#d9534f';

const $ = (id) => document.getElementById(id);
const path = () => W.docPath?.() || '';
const dirty = () => W.ex?.nr_is_dirty?.() === 1;
const errText = (e) => (typeof e === 'string' ? e : (e?.message ?? String(e)));

// Every answer that replaces W._sig takes a number; an answer whose number
// is no longer the newest describes an older state of the file and is
// dropped.
let sigSeq = 0;
// Card detections are numbered the same way, for the whole page life: the
// list shown is always that of the newest detection and its module.
let detectSeq = 0;

let frameOn = false;
const frameCache = new Map();

function h(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text != null) e.textContent = text;
  return e;
}

function bold(text) {
  return h('b', '', text);
}

// ---- Badge ----

function setBadge(text, colour) {
  const b = $('st-sign');
  if (!b) return;
  b.textContent = text || '';
  b.style.color = colour || '';
  b.hidden = !text;
}

const hideBadge = () => setBadge('', '');

function badgeFor(r) {
  if (!r?.signed) hideBadge();
  else if (r.valid) setBadge('İmzalı', OK);
  else setBadge('İmza geçersiz', BAD);
}

const isStatus = (r) => !!r && typeof r === 'object' && !Array.isArray(r);

// While the document has unsaved edits, a signature the file still carries
// is shown as one that saving would break, whenever the verification that
// reported it arrived. The warning itself shows once per signature.
export function invalidateIfEdited() {
  const sig = W._sig;
  if (!sig?.signed || !sig.valid || !dirty()) return false;
  W._sig = { ...sig, valid: false, error: EDITED_ERROR };
  setBadge('İmza geçersiz olacak', BAD);
  drawSigSeal();
  if (!W._sigWarned) {
    W._sigWarned = true;
    showSigWarn();
  }
  return true;
}

// ---- Status check ----

// Counts finished checks (applied or dropped), for tests that must not race
// the check at open.
W._sigChecks = 0;

export async function checkSig() {
  if (!$('st-sign')) return;
  const seq = ++sigSeq;
  const p = path();
  try {
    if (!p) {
      hideBadge();
      W._sig = null;
      drawSigSeal();
      return;
    }
    let r = null;
    try {
      r = await invoke('verify_signature', { path: p });
    } catch (e) {
      trc(`imza denetimi başarısız: ${errText(e)}`);
      r = null;
    }
    if (seq !== sigSeq) return;
    W._sig = isStatus(r) ? r : null;
    badgeFor(W._sig);
    if (!invalidateIfEdited()) drawSigSeal();
  } finally {
    W._sigChecks += 1;
  }
}

// ---- Halo and frame ----

function frameImage(invalid) {
  const ex = W.ex;
  const wPt = ex.nr_page_w_pt();
  const hPt = ex.nr_page_h_pt();
  const minPt = frameMinPt(view?.st.scale || 1);
  const key = frameKey(wPt, hPt, invalid, minPt);
  let css = frameCache.get(key);
  if (css === undefined) {
    if (frameCache.size > 16) frameCache.clear();
    css = frameCss(sigFrameSvg(wPt, hPt, invalid ? '#98a0a0' : '#8e2d2a', minPt));
    frameCache.set(key, css);
  }
  return { key, css };
}

const child = (wrap, cls) => {
  for (const c of wrap.children) if (c.classList.contains(cls)) return c;
  return null;
};

// What the layers were last drawn for, and on how many pages of which build.
let sealDrawn = { key: '', gen: -1, n: 0, first: null };

// Adds, updates or removes the halo and frame layers of every page; touches
// the DOM only where the state changed, since it runs on every redraw: with
// nothing changed it visits no page, and after an edit that added pages it
// visits only the new ones.
export function drawSigSeal() {
  const sig = W._sig;
  const on = !!sig?.signed && !W.sealOff;
  const invalid = on && !sig.valid;
  let frame = on && frameOn ? frameImage(invalid) : null;
  const key = `${on}|${invalid}|${frameOn}|${frame?.key ?? ''}`;
  const gen = view?.st.gen ?? -1;
  const all = el.pagesEl ? el.pagesEl.children : [];
  const n = all.length;
  const first = all[0] ?? null;
  const same = key === sealDrawn.key && gen === sealDrawn.gen && first === sealDrawn.first;
  if (same && n === sealDrawn.n) return;
  const from = same ? Math.min(sealDrawn.n, n) : 0;
  sealDrawn = { key, gen, n, first };
  const pages = [];
  for (let i = from; i < n; i++) if (all[i].classList.contains('page')) pages.push(all[i]);
  for (const wrap of pages) {
    let halo = child(wrap, 'esig-halo');
    let fr = child(wrap, 'esig-frame');
    if (!on) {
      halo?.remove();
      fr?.remove();
      wrap.classList.remove('esig-invalid');
      continue;
    }
    if (!halo) {
      halo = h('div', 'esig-halo');
      wrap.append(halo);
    }
    if (frameOn) {
      if (!fr) {
        fr = h('div', 'esig-frame');
        halo.after(fr);
      }
      frame ??= frameImage(invalid);
      if (fr.dataset.fk !== frame.key) {
        fr.dataset.fk = frame.key;
        fr.style.backgroundImage = frame.css;
      }
    } else {
      fr?.remove();
    }
    if (wrap.classList.contains('esig-invalid') !== invalid) wrap.classList.toggle('esig-invalid', invalid);
  }
}

export function setSigFrame(v) {
  frameOn = String(v) !== '0';
  drawSigSeal();
}

// ---- Dialog frame ----

// A full-window overlay with a centred panel, closed by a mouse press on
// the backdrop itself.
function modal(cls, z, accent, onBackdrop) {
  const ov = h('div', `sig-modal ${cls}`);
  ov.style.zIndex = String(z);
  const panel = h('div', 'sig-panel');
  panel.style.setProperty('--sg-accent', accent);
  ov.append(panel);
  ov.addEventListener('mousedown', (e) => {
    if (e.target === ov) onBackdrop();
  });
  return { ov, panel };
}

function button(id, label, cls) {
  const b = h('button', cls, label);
  b.type = 'button';
  b.id = id;
  return b;
}

// ---- Details dialog ----

function signerBlock(s) {
  const block = h('div', 'sig-signer');
  block.append(h('div', 'sig-name', String(s.name ?? '') || '?'));
  const rows = signerRows(s);
  if (rows.length) {
    const grid = h('div', 'sig-grid');
    for (const [label, value] of rows) grid.append(h('span', 'sig-lbl', label), h('span', 'sig-val', value));
    block.append(grid);
  }
  if (s.cert_time_warning) block.append(h('div', 'sig-warnline', `⚠ ${s.cert_time_warning}`));
  return block;
}

export function showSigDialog(status) {
  if (document.querySelector('.sig-ov')) return;
  const r = isStatus(status) ? status : UNSIGNED;
  const unsigned = r.signed === false;
  const accent = unsigned ? 'var(--text-muted)' : r.valid ? OK : BAD;
  const close = () => ov.remove();
  const { ov, panel } = modal('sig-ov', 9000, accent, close);
  const signers = signerList(r);
  if (unsigned) {
    panel.append(
      h('div', 'sig-title sig-title-plain', 'Bu belge imzalı değildir'),
      h('div', 'sig-line', 'Belgede e-imza bulunmuyor. İmzalamak için: Ekle › E-İmza.'),
      h('div', 'sig-section', 'İmzalayan'),
      h('div', 'sig-none', '— imza yok —'),
    );
  } else {
    panel.append(h('div', 'sig-title', r.valid ? '🔒 İmzalı belge — GEÇERLİ' : '⚠ İmza GEÇERSİZ'));
    panel.append(
      h(
        'div',
        'sig-line',
        r.valid
          ? 'İçerik imzalandığından beri değişmemiş; imza sertifikayla doğrulandı.'
          : `İmza doğrulanamadı: ${r.error || 'bilinmeyen sebep'}`,
      ),
    );
    if (signers.length) {
      panel.append(h('div', 'sig-section', signerHeading(signers.length)));
      for (const s of signers) panel.append(signerBlock(s));
    }
    if (r.valid) {
      const note = h('div', 'sig-scope');
      note.append(
        'Bu doğrulama ',
        bold('içerik bütünlüğünü'),
        ' ve imzanın sertifikayla matematiksel doğruluğunu kapsar. ',
        'Sertifika ',
        bold('zinciri ve iptal (CRL/OCSP) durumu denetlenmez'),
        ' — imzalı UDF dosyaya yalnız imzalayanın sertifikasını gömer.',
      );
      panel.append(note);
    }
  }
  const foot = h('div', 'sig-foot');
  foot.id = 'sig-foot';
  const fill = () => {
    foot.replaceChildren();
    if (r.signed && W.removeSig) {
      const rm = button('sig-rm', 'İmzayı kaldır', 'sig-btn sig-btn-rm');
      rm.addEventListener('click', ask);
      foot.append(rm);
    }
    const ok = button('sig-ok', 'Kapat', 'sig-btn sig-btn-ok');
    ok.addEventListener('click', close);
    foot.append(ok);
  };
  const ask = () => {
    foot.replaceChildren();
    const q = h('span', 'sig-ask');
    q.append('İmza silinecek; belge ', bold('içeriği korunur'), '. Emin misiniz?');
    const no = button('sig-rmno', 'Vazgeç', 'sig-btn sig-btn-no');
    const yes = button('sig-rmyes', 'Evet, kaldır', 'sig-btn sig-btn-yes');
    no.addEventListener('click', close);
    yes.addEventListener('click', () => {
      close();
      W.removeSig?.();
    });
    foot.append(q, no, yes);
  };
  fill();
  panel.append(foot);
  document.body.append(ov);
}

// ---- Edit warning ----

export function showSigWarn() {
  if (document.querySelector('.sigwarn-ov')) return;
  let detach = () => {};
  const close = () => {
    detach();
    ov.remove();
  };
  const { ov, panel } = modal('sigwarn-ov', 9100, BAD, close);
  panel.classList.add('sigwarn-panel');
  const text = h('div', 'sig-line sigwarn-text');
  text.append(
    'Bu belge ',
    bold('e-imzalı'),
    '. Yaptığınız değişiklikle belgenin içeriği imzalandığı andan farklılaşır ve ',
    bold('e-imza geçersiz olur'),
    '. Kaydederseniz imza artık doğrulanamaz.',
  );
  const ok = button('sw-ok', 'Anladım', 'sig-btn sig-btn-ok');
  ok.addEventListener('click', close);
  const foot = h('div', 'sig-foot');
  foot.append(ok);
  panel.append(h('div', 'sig-title sigwarn-title', '⚠ E-imza geçersiz olacak'), text, foot);
  document.body.append(ov);
  detach = attachMenuKeys([ok], close, close, 0, { root: panel });
  ok.focus();
}

// ---- Removal ----

export async function removeSig() {
  const p = path();
  if (!p) {
    setStatus('İmza kaldırılamadı — dosya kaydedilmemiş.');
    return;
  }
  ++sigSeq; // a check still on its way describes the file before removal
  try {
    await invoke('remove_signature', { path: p });
  } catch (e) {
    await errorBox(
      'İmza kaldırılamadı',
      'Dosyadaki e-imza kaldırılamadı. Dosyanın salt-okunur olmadığından ve başka bir ' +
        'programda açık olmadığından emin olun.',
      errText(e),
    );
    return;
  }
  W._sig = null;
  W._sigWarned = false;
  await checkSig();
  setStatus('İmza kaldırıldı');
}

// The file's answer as the page keeps it: the newest only, and marked as
// broken by unsaved edits.
function takeStatus(seq, r) {
  if (seq !== sigSeq || !isStatus(r)) return false;
  W._sig = r;
  invalidateIfEdited();
  drawSigSeal();
  return true;
}

// The host's answer about the file with its number, or null once a failure
// has been shown in an error box.
async function fileAnswer(command, p, title, message) {
  const seq = ++sigSeq;
  try {
    return { seq, r: await invoke(command, { path: p }) };
  } catch (e) {
    await errorBox(title, message, errText(e));
    return null;
  }
}

async function verifyAgain() {
  const p = W.active ? path() : '';
  if (!p) {
    showSigDialog(UNSIGNED);
    return;
  }
  const a = await fileAnswer('verify_signature', p, 'İmza doğrulanamadı', 'Belgedeki e-imza doğrulanırken bir hata oluştu.');
  if (a) showSigDialog(takeStatus(a.seq, a.r) ? W._sig : a.r);
}

async function removeFromRibbon() {
  const p = W.active ? path() : '';
  if (!p || !W._sig?.signed) {
    showSigDialog(UNSIGNED);
    return;
  }
  const ok = await askConfirm(
    'İmzayı kaldır',
    'Belgedeki e-imza (sign.sgn) DOSYADAN silinecek. Bu işlem geri alınamaz; imzayı yeniden ' +
      'atmak için karta ihtiyaç duyarsınız. Devam edilsin mi?',
    'İmzayı kaldır',
  );
  if (!ok) return;
  const a = await fileAnswer('remove_signature', p, 'İmza kaldırılamadı', 'E-imza dosyadan silinemedi.');
  if (!a) return;
  takeStatus(a.seq, a.r);
  hideBadge();
  await infoBox('İmza kaldırıldı', 'Belgedeki e-imza dosyadan silindi. Belge içeriği korundu.');
}

// ---- Sign dialog ----

function field(id, type) {
  const f = h('input', 'sg-field');
  f.id = id;
  f.type = type;
  f.autocomplete = 'off';
  f.spellcheck = false;
  return f;
}

function row(id, label, ...controls) {
  const r = h('div', 'sg-row');
  r.id = id;
  r.hidden = true;
  r.append(h('label', 'sg-label', label), ...controls);
  return r;
}

export async function signDialog() {
  if (!W.active || document.querySelector('.sign-ov')) return;
  if (!path() || dirty()) {
    setStatus('İmza öncesi belge kaydediliyor…');
    try {
      await W.doSave?.();
    } catch {
      // the path and the dirty flag tell
    }
    if (!path() || dirty()) {
      setStatus('Kaydedilmedi — imzalama iptal edildi.');
      return;
    }
  }
  if (document.querySelector('.sign-ov')) return;
  const docPath = path();
  let dll = W._signDll || DEFAULT_DLL;
  let slot = 0;
  let cards = [];
  let busy = false;

  let detachKeys = () => {};
  const close = () => {
    detachKeys();
    pin.value = '';
    ov.remove();
    el.pagesEl?.focus({ preventScroll: true });
  };
  const { ov, panel } = modal('sign-ov', 9000, 'var(--accent)', close);
  panel.classList.add('sign-panel');
  panel.tabIndex = -1;
  const status = h('div', 'sg-status', 'Kart denetleniyor…');
  status.id = 'sg-status';
  const select = h('select', 'sg-field');
  select.id = 'sg-cards';
  const cardRow = row('sg-cardrow', 'Kart', select);
  const pin = field('sg-pin', 'password');
  const pinRow = row('sg-pinrow', 'PIN', pin);
  const dllField = field('sg-dll', 'text');
  // The field offers the host's module choices (registered with p11-kit,
  // the usual vendor names) and still takes any path typed.
  const dllChoices = h('datalist');
  dllChoices.id = 'sg-dlls';
  dllField.setAttribute('list', dllChoices.id);
  const redetect = button('sg-redetect', 'Algıla', 'sig-btn sg-small');
  const adv = row('sg-adv', 'Sürücü', dllField, dllChoices, redetect);
  const msgLine = h('div', 'sg-msg');
  msgLine.id = 'sg-msg';
  const ok = button('sg-ok', 'İmzala', 'sig-btn sig-btn-ok');
  const cancel = button('sg-cancel', 'Vazgeç', 'sig-btn sig-btn-no');
  const foot = h('div', 'sig-foot');
  foot.append(ok, cancel);
  panel.append(h('div', 'sig-title', 'E-imzala'), status, cardRow, pinRow, adv, msgLine, foot);

  const msg = (text, progress) => {
    msgLine.textContent = text || '';
    msgLine.style.color = progress ? OK : BAD;
  };
  const canSign = (on) => {
    ok.disabled = !on;
  };
  const showPin = () => {
    pinRow.hidden = false;
    canSign(true);
    msg('');
    pin.focus();
  };
  const choose = (i) => {
    const c = cards[i];
    slot = slotOf(c?.slot);
    if (c?.already_signed) {
      pinRow.hidden = true;
      canSign(false);
      msg(`${c.subject} bu belgeyi zaten imzalamış — tekrar imzalanamaz.`);
    } else {
      showPin();
    }
  };
  let offered = false;
  async function offerModules() {
    if (offered) return;
    offered = true;
    let names = [DEFAULT_DLL];
    try {
      const list = await invoke('sign_list_modules');
      if (Array.isArray(list) && list.length) names = list;
    } catch {
      // the default alone
    }
    dllChoices.replaceChildren(
      ...names.map((n) => {
        const o = h('option');
        o.value = String(n);
        return o;
      }),
    );
  }
  const failed = (text) => {
    status.textContent = 'Kart okunamadı.';
    msg(text);
    dllField.value = dll;
    adv.hidden = false;
    offerModules();
  };

  async function detect() {
    const seq = ++detectSeq;
    const named = dll;
    status.textContent = 'Kart denetleniyor…';
    msg('');
    canSign(false);
    cardRow.hidden = true;
    pinRow.hidden = true;
    let answer;
    try {
      answer = await invoke('sign_list_cards', { dll: named, path: docPath, seq });
    } catch (e) {
      if (seq === detectSeq && ov.isConnected) failed(errText(e));
      return;
    }
    // An older detection, or an answer for another module: not ours to show.
    if (seq !== detectSeq || !ov.isConnected) return;
    const list = Array.isArray(answer) ? answer : answer?.cards;
    if (!Array.isArray(answer) && (answer?.seq !== seq || answer?.dll !== named)) return;
    if (!Array.isArray(list) || !list.length) {
      failed('Kart bulunamadı.');
      return;
    }
    cards = list;
    if (cards.length === 1) {
      const c = cards[0];
      slot = slotOf(c.slot);
      status.textContent = `İmzalayan: ${c.subject}`;
      if (c.already_signed) {
        msg(
          'Bu belge zaten bu kart (kişi) tarafından imzalanmış; sistemde tek kart takılı, farklı bir imzacı yok. PIN istenmedi.',
        );
        canSign(false);
      } else {
        showPin();
      }
      return;
    }
    select.replaceChildren();
    for (const c of cards) {
      const o = h('option', '', cardLabel(c));
      o.value = String(c.slot);
      select.append(o);
    }
    const first = preselectedCard(cards);
    select.selectedIndex = first;
    status.textContent = 'Birden çok kart bulundu — imzalayanı seçin:';
    cardRow.hidden = false;
    choose(first);
  }

  async function sign() {
    if (busy || ok.disabled) return;
    const typed = pin.value;
    if (!typed) {
      msg('PIN girin.');
      pin.focus();
      return;
    }
    busy = true;
    msg('İmzalanıyor…', true);
    canSign(false);
    let r;
    try {
      r = await invoke('sign_udf_file', { path: docPath, dll, pin: typed, slot });
    } catch (e) {
      busy = false;
      if (!ov.isConnected) return;
      msg(errText(e));
      canSign(true);
      return;
    }
    busy = false;
    close();
    W._sigWarned = false;
    W.checkSig?.();
    setStatus(r?.valid ? `✓ İmzalandı: ${r.signer}` : `İmzalandı (doğrulama: ${r?.error ?? ''})`);
  }

  select.addEventListener('change', () => choose(select.selectedIndex));
  redetect.addEventListener('click', () => {
    dll = dllField.value.trim() || DEFAULT_DLL;
    W._signDll = dll;
    detect();
  });
  ok.addEventListener('click', sign);
  cancel.addEventListener('click', close);
  // Keys typed in the dialog stay in it; Escape closes it wherever the
  // focus is.
  ov.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter' && e.target === pin) {
      e.preventDefault();
      sign();
    } else if (e.key === 'Enter' && e.target === dllField) {
      e.preventDefault();
      redetect.click();
    }
  });
  canSign(false);
  document.body.append(ov);
  detachKeys = attachMenuKeys([], null, close, -1, { root: panel, escOnly: true });
  // The focus leaves the pages, so that typing cannot change the document
  // while it is being signed.
  panel.focus();
  detect();
}

// ---- Wiring ----

// The W members of the engine path, made when the engine editor starts.
export function installSignature() {
  W.checkSig = checkSig;
  W.removeSig = removeSig;
  W.signDialog = signDialog;
  W.drawSigSeal = drawSigSeal;
  W.setSigFrame = setSigFrame;
  W.showSigDialog = showSigDialog;
  W.showSigWarn = showSigWarn;
  W.invalidateSig = invalidateIfEdited;
  if (W._sigWarned === undefined) W._sigWarned = false;
}

// The buttons and the badge, wired once at page start; on the native path
// signing does nothing and the information buttons show an unsigned
// document.
export function installSignatureButtons() {
  const on = (id, fn) => $(id)?.addEventListener('click', fn);
  const sign = () => {
    if (W.active) W.signDialog?.();
  };
  on('ins-sign', sign);
  on('tb-sign', sign);
  on('tool-siginfo', () => showSigDialog(W.active && W._sig?.signed ? W._sig : UNSIGNED));
  on('tool-sigverify', () => verifyAgain());
  on('tool-sigremove', () => removeFromRibbon());
  on('st-sign', () => {
    if (W._sig?.signed) showSigDialog(W._sig);
  });
}
