// The page script: the layers wired bottom-up, the steps they take in the
// engine start, then the boot. Bundled into the one main.js that index.html
// loads deferred.
import { scriptStart } from './core/scriptstart.js';
import { docState, ins, joinEngineStart, tabIns, view } from './core/bridge.js';
import { appWin, sinceStart, trc } from './core/host.js';
import { hold, native, W } from './core/state.js';
import { edInvoke } from './core/dispatch.js';
import { afterEdit } from './view/overlays.js';
import { createPageView } from './view/pages.js';
import { apply, installNativeView } from './view/native.js';
import { installRulerControls } from './view/ruler.js';
import { installTheme } from './view/theme.js';
import { installViewControls } from './view/zoom.js';
import { installRegions } from './view/regions.js';
import { installViewSettings } from './view/settings.js';
import { installGlobalKeys } from './input/keys.js';
import * as dialogs from './dialogs/boxes.js';
import { installPrint } from './dialogs/print.js';
import { installFindBar } from './dialogs/find.js';
import { installParagraphDialog } from './dialogs/paragraph.js';
import { installSignatureButtons } from './dialogs/signature.js';
import { installLinkDialog } from './dialogs/link.js';
import { installPageNumberDialog } from './dialogs/pagenumber.js';
import { installPageDialogs } from './dialogs/pagesetup.js';
import { installStyleDialogs } from './dialogs/styles.js';
import { installSymbols } from './dialogs/symbols.js';
import { installBarcodes } from './dialogs/barcode.js';
import { installAutosave, onDocumentShown, showDraftLine } from './files/autosave.js';
import { askDefaultProgram, closeToWelcome, openFile, openInThisWindow, reportOpenFailure, wireDragDrop } from './files/open.js';
import { rememberRecent } from './files/recent.js';
import { installSave } from './files/save.js';
import { newDoc } from './files/welcome.js';
import { installClipboard } from './clipboard/clipboard.js';
import * as wordpaste from './clipboard/wordpaste.js';
import { fillFamilyBox, installBoxMembers, makeCombos } from './ribbon/home.js';
import { installRibbon } from './ribbon/ribbon.js';
import { installAppWindows } from './ribbon/appwin.js';
import { installImageButton, installImages } from './ribbon/image.js';
import { installFormulaButtons, installFormulas } from './formula/formula.js';
import { autoOpen, revealWindow, SAFETY_REVEAL_MS, wireTitleBar } from './startup/boot.js';
import { installEditing } from './startup/editing.js';
import { installScript } from './script/script.js';
import { runEditScript } from './script/native_script.js';

// The view: the theme first, before anything is shown.
installTheme();
installViewControls();
installRulerControls();
installNativeView();
installRegions();

installGlobalKeys();

// Dialogs: printing and PDF export, the signature's buttons, the find bar,
// the paragraph dialog, the page, background, style, hyperlink and
// page-number dialogs, symbols, barcodes and QR codes.
installPrint();
installSignatureButtons();
installFindBar();
installParagraphDialog();
installPageDialogs();
installStyleDialogs();
installLinkDialog();
installPageNumberDialog();
installSymbols();
installBarcodes();

// Files: saving and closing, autosave and recovery, opening. The keys and
// the welcome screen reach them through W.
installSave();
installAutosave();
W.showDraftLine = () => showDraftLine(openInThisWindow);
W.openFile = openFile;
W.newDoc = newDoc;
W.closeToWelcome = closeToWelcome;
wireDragDrop(appWin);

installClipboard();
installRibbon();
// The view settings after the ribbon, whose choice selects follow them.
installViewSettings();
installImageButton();
installFormulaButtons();
// The settings, about and shortcut windows, and the update checks, which
// run on the welcome screen too.
installAppWindows();
wireTitleBar();

// The native road's automation script, which the start runs through W.
W.runEditScript = runEditScript;

joinEngineStart({
  engineLoaded: installBoxMembers,
  familiesKnown: fillFamilyBox,
  fileOpened: rememberRecent,
  stylesKnown: () => {
    W.refreshStylePicker();
    makeCombos();
  },
  createView: createPageView,
  viewReady: (view) => {
    installEditing(view);
    installImages();
    installFormulas();
    installScript();
  },
  documentShown: () => {
    onDocumentShown();
    setTimeout(askDefaultProgram, 2500);
  },
  openRefused: reportOpenFailure,
});

// The engine instance for the developer console, the automation and the
// tests.
globalThis.norvakPage = { W, hold, ins, tabIns, afterEdit, doc: docState, view: () => view, dialogs, wordpaste, native, edInvoke };

trc(`betik başladı: ${Math.round(scriptStart)} ms · bağlandı ${sinceStart()} ms`);
apply();
autoOpen();
setTimeout(revealWindow, SAFETY_REVEAL_MS);
